/*
 * Reads S-records through BuildFromRecords. Each record's bytes are checked for their count and
 * checksum, and then the type digit picks an address width from the table. S1 to S3 records put
 * data into the sparse image and are counted. S5 and S6 records compare their address field with
 * that count, S7 to S9 set the end flag, and S0 is accepted and dropped.
 */
#include "image/srecord_reader.hpp"

#include <array>
#include <numeric>
#include <string>
#include <vector>

namespace kerno {
namespace {

// The bytes of the address field of S0 to S9; 0 for S4, which the format reserves.
constexpr std::array<std::size_t, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

class SRecords final : public RecordFormat {
 public:
  std::optional<RecordFault> Take(std::string_view record, SparseImage& image, bool& ended) override {
    if (record.size() < 2 || record[0] != 'S') {
      return FaultOf(RecordFaultKind::Malformed, "an S-record starts with 'S' and its type");
    }
    const std::optional<std::vector<std::uint8_t>> bytes = HexBytes(record.substr(2));
    if (!bytes || bytes->empty()) {
      return FaultOf(RecordFaultKind::Malformed, "after its type a record holds pairs of hexadecimal digits");
    }
    const std::size_t count = (*bytes)[0];
    // The count covers the address, the data and the checksum, so it equals the number of bytes
    // after it: a count of 0x13 on an S1 record means 2 address bytes, 16 data bytes and 1
    // checksum.
    if (bytes->size() != count + 1) {
      return FaultOf(RecordFaultKind::Malformed, "its count byte says " + std::to_string(count) + " bytes follow, " +
                                                     std::to_string(bytes->size() - 1) + " do");
    }
    // The checksum is the ones' complement of the sum of the count, address and data bytes.
    const auto sum = static_cast<std::uint8_t>(std::accumulate(bytes->begin(), bytes->end() - 1, 0U));
    const std::uint8_t checksum = bytes->back();
    // Example: bytes that sum to 0x1F need the checksum 0xE0, since 0x1F + 0xE0 = 0xFF.
    if (static_cast<std::uint8_t>(sum + checksum) != 0xFF) {
      return FaultOf(RecordFaultKind::Checksum, "its checksum is " + ByteText(checksum) + ", its bytes need " +
                                                    ByteText(static_cast<std::uint8_t>(~sum)));
    }
    // The type is checked after the checksum, so a line with a bad checksum is reported as a
    // checksum fault whatever its type.
    const char type = record[1];
    if (type < '0' || type > '9' || type == '4') {
      return FaultOf(RecordFaultKind::UnknownType,
                     std::string("record type S") + type + "; S-records have S0 to S3 and S5 to S9");
    }
    const std::size_t address_bytes = kAddressBytes[static_cast<std::size_t>(type - '0')];
    // The count must leave room for the address and the checksum; the data may be empty, which Add
    // accepts as nothing.
    if (count < address_bytes + 1) {
      return FaultOf(RecordFaultKind::Malformed, std::string("too short for the address of an S") + type + " record");
    }
    const auto address_end = bytes->begin() + 1 + static_cast<std::ptrdiff_t>(address_bytes);
    const std::uint32_t address = BigEndian(bytes->begin() + 1, address_end);
    switch (type) {
      case '1':
      case '2':
      case '3':
        ++data_records_;
        // The data lie between the address field and the checksum byte; a record with no data
        // still counts for S5 and S6.
        return image.Add(address, std::vector<std::uint8_t>(address_end, bytes->end() - 1));
      case '5':
      case '6':
        // A count that disagrees means records were lost or doubled on the way.
        if (address != data_records_) {
          return FaultOf(RecordFaultKind::CountMismatch, "it counts " + std::to_string(address) +
                                                             " data records, the file has " +
                                                             std::to_string(data_records_) + " before it");
        }
        return std::nullopt;
      case '7':
      case '8':
      case '9':
        ended = true;
        return std::nullopt;
      default:  // S0, the header: a name for people, nothing for the device
        return std::nullopt;
    }
  }

  std::string MissingEndDetail() const override {
    return "the file ends without its termination record (S7, S8 or S9): it may have been cut short";
  }

 private:
  // The data records taken so far, which S5 and S6 records are checked against; a count record
  // does not reset it.
  std::uint32_t data_records_ = 0;
};

}  // namespace

BuildResult ReadSRecords(std::istream& text, std::uint8_t fill) {
  SRecords format;
  return BuildFromRecords(text, format, fill);
}

}  // namespace kerno
