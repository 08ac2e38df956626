#include "image/record_file.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace kerno {
namespace {

// Far longer than the longest record of either format (some 520 characters): a longer line is
// no record, and is not kept whole in memory however long it runs.
constexpr std::size_t kLongestLine = 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Old tools end a text file with the DOS end-of-file mark, Ctrl-Z: it is no record either.
std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' || line.back() == '\x1A')) {
    line.remove_suffix(1);
  }
  return line;
}

// Splits a stream into lines without holding more than kLongestLine characters of any.
class LineReader {
 public:
  explicit LineReader(std::istream& text) : text_(text) {}

  // The next line; none at the end of the stream. `too_long` tells of a line cut at the limit.
  std::optional<std::string> Next(bool& too_long) {
    std::string line;
    too_long = false;
    bool any = false;
    for (;;) {
      if (at_ == filled_) {
        text_.read(block_.data(), static_cast<std::streamsize>(block_.size()));
        filled_ = static_cast<std::size_t>(text_.gcount());
        at_ = 0;
        if (filled_ == 0) {
          return any ? std::optional<std::string>(line) : std::nullopt;
        }
      }
      any = true;
      const char c = block_[at_++];
      if (c == '\n') {
        return line;
      }
      if (line.size() < kLongestLine) {
        line.push_back(c);
      } else {
        too_long = true;
      }
    }
  }

 private:
  std::istream& text_;
  std::array<char, 65536> block_{};
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
};

RecordFault At(std::size_t line, RecordFault fault) {
  fault.line = line;
  return fault;
}

}  // namespace

BuildResult BuildFromRecords(std::istream& text, RecordFormat& format, std::uint8_t fill) {
  SparseImage image;
  LineReader lines(text);
  std::size_t number = 0;
  bool ended = false;
  bool too_long = false;
  for (std::optional<std::string> line = lines.Next(too_long); line; line = lines.Next(too_long)) {
    ++number;
    if (too_long) {
      return At(number, {RecordFaultKind::Malformed, 0, "a line longer than any record"});
    }
    const std::string_view record = WithoutTrailingBlanks(*line);
    if (record.empty()) {
      continue;
    }
    // Whatever follows the end record would be dropped unseen: a second image pasted on, say.
    if (ended) {
      return At(number, {RecordFaultKind::AfterEnd, 0, "a record after the end record"});
    }
    if (std::optional<RecordFault> fault = format.Take(record, image, ended)) {
      return At(number, std::move(*fault));
    }
  }
  // An empty file is named by its first line, the one that should have been there.
  if (!ended) {
    return At(std::max<std::size_t>(number, 1), {RecordFaultKind::MissingEnd, 0, format.MissingEndDetail()});
  }
  return image.Build(fill);
}

std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view digits) {
  if (digits.size() % 2 != 0) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigit(digits[i]);
    const int low = HexDigit(digits[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

RecordFault FaultOf(RecordFaultKind kind, std::string detail) { return RecordFault{kind, 0, std::move(detail)}; }

std::uint32_t BigEndian(std::vector<std::uint8_t>::const_iterator first,
                        std::vector<std::uint8_t>::const_iterator last) {
  std::uint32_t value = 0;
  for (; first != last; ++first) {
    value = value << 8 | *first;
  }
  return value;
}

std::string ByteText(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

}  // namespace kerno
