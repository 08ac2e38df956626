#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "image/record_fault.hpp"
#include "image/sparse_image.hpp"

namespace kerno {

using BuildResult = std::variant<BuiltImage, RecordFault>;

// One text format of address records, taken a record at a time.
class RecordFormat {
 public:
  virtual ~RecordFormat() = default;
  // One record (a line without its line end or trailing blanks, never empty): its data go into
  // `image`; `ended` becomes true at the record that ends the file. The fault's line is filled in
  // by the caller.
  virtual std::optional<RecordFault> Take(std::string_view record, SparseImage& image, bool& ended) = 0;
  // What a file that ends without the end record lacks, for the fault's detail.
  virtual std::string MissingEndDetail() const = 0;
};

// Reads `text` a line at a time (LF or CRLF; blank lines are skipped), hands each record to
// `format` and builds the image, its gaps filled with `fill`. The first fault ends the reading,
// named by its line. A stream that fails to read ends like a file cut short: the caller tells
// the two apart by the stream's state.
BuildResult BuildFromRecords(std::istream& text, RecordFormat& format, std::uint8_t fill);

// The bytes that pairs of hexadecimal digits (either case) spell; none when a character is not a
// hexadecimal digit or a digit is left over.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view digits);

// A fault whose line the reader fills in.
RecordFault FaultOf(RecordFaultKind kind, std::string detail);

// The number that bytes spell, most significant first.
std::uint32_t BigEndian(std::vector<std::uint8_t>::const_iterator first,
                        std::vector<std::uint8_t>::const_iterator last);

// "0x" and two upper-case hexadecimal digits.
std::string ByteText(std::uint8_t value);

}  // namespace kerno
