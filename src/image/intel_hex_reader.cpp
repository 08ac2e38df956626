/*
 * Reads Intel HEX through BuildFromRecords, checking each record's length and checksum before its
 * type decides what happens. A data record's address is the current base plus its 16-bit offset.
 * The base is state kept from record to record, so a 02 or 04 record applies only to the data
 * records after it. The end-of-file record sets the flag that the shared reader checks.
 */
#include "image/intel_hex_reader.hpp"

#include <numeric>
#include <string>
#include <vector>

namespace kerno {
namespace {

class IntelHex final : public RecordFormat {
 public:
  std::optional<RecordFault> Take(std::string_view record, SparseImage& image, bool& ended) override {
    if (record.front() != ':') {
      return FaultOf(RecordFaultKind::Malformed, "an Intel HEX record starts with ':'");
    }
    const std::optional<std::vector<std::uint8_t>> bytes = HexBytes(record.substr(1));
    if (!bytes) {
      return FaultOf(RecordFaultKind::Malformed, "after the ':' a record holds pairs of hexadecimal digits");
    }
    // Five bytes frame the data: count, two offset bytes, type and checksum, so a record without
    // data holds exactly five.
    if (bytes->size() < 5) {
      return FaultOf(RecordFaultKind::Malformed, "shorter than any record");
    }
    const std::size_t count = (*bytes)[0];
    if (bytes->size() != count + 5) {
      return FaultOf(RecordFaultKind::Malformed, "its length byte says " + std::to_string(count) +
                                                     " data bytes, it holds " + std::to_string(bytes->size() - 5));
    }
    // The checksum makes the sum of all the record's bytes zero.
    const auto sum = static_cast<std::uint8_t>(std::accumulate(bytes->begin(), bytes->end() - 1, 0U));
    const std::uint8_t checksum = bytes->back();
    // Example: bytes that sum to 0x1F need the checksum 0xE1, since 0x1F + 0xE1 = 0x100, which
    // wraps to 0.
    if (static_cast<std::uint8_t>(sum + checksum) != 0) {
      return FaultOf(RecordFaultKind::Checksum, "its checksum is " + ByteText(checksum) + ", its bytes need " +
                                                    ByteText(static_cast<std::uint8_t>(-sum)));
    }
    const std::uint32_t offset = BigEndian(bytes->begin() + 1, bytes->begin() + 3);
    const std::uint8_t type = (*bytes)[3];
    const std::vector<std::uint8_t> data(bytes->begin() + 4, bytes->end() - 1);
    switch (type) {
      case 0x00:
        // The sum is taken in 64 bits, so a base near the top of memory plus the offset is not cut
        // back to 32 bits; Add rejects data past 0xFFFFFFFF.
        return image.Add(std::uint64_t{base_} + offset, data);
      case 0x01:
        ended = true;
        return Sized(type, data, 0);
      case 0x02:
        if (auto fault = Sized(type, data, 2)) {
          return fault;
        }
        // A segment base is the value times 16: 0x1000 gives 0x00010000.
        base_ = BigEndian(data.begin(), data.end()) << 4;
        return std::nullopt;
      case 0x04:
        if (auto fault = Sized(type, data, 2)) {
          return fault;
        }
        // A linear base sets the upper 16 bits: 0x0800 gives 0x08000000, which replaces any
        // segment base set before it.
        base_ = BigEndian(data.begin(), data.end()) << 16;
        return std::nullopt;
      case 0x03:
      case 0x05:
        // Start addresses are checked only for their four data bytes and are then dropped.
        return Sized(type, data, 4);
      default:
        return FaultOf(RecordFaultKind::UnknownType,
                       "record type " + ByteText(type) + "; Intel HEX has types 0x00 to 0x05");
    }
  }

  std::string MissingEndDetail() const override {
    return "the file ends without its end-of-file record (type 01): it may have been cut short";
  }

 private:
  static std::optional<RecordFault> Sized(std::uint8_t type, const std::vector<std::uint8_t>& data, std::size_t size) {
    if (data.size() == size) {
      return std::nullopt;
    }
    return FaultOf(RecordFaultKind::Malformed, "a record of type " + ByteText(type) + " holds " + std::to_string(size) +
                                                   " data bytes, this one " + std::to_string(data.size()));
  }

  // Where offset 0 of a data record lies.
  std::uint32_t base_ = 0;
};

}  // namespace

BuildResult ReadIntelHex(std::istream& text, std::uint8_t fill) {
  IntelHex format;
  return BuildFromRecords(text, format, fill);
}

}  // namespace kerno
