#pragma once

// Lines of Intel HEX and S-record files, for tests to build the files they need.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kerno::test {

inline std::string HexDigits(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
    text += pair;
  }
  return text;
}

// One Intel HEX record with its line end; `checksum_error` is added to the right checksum.
inline std::string HexRecord(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& data,
                             std::uint8_t checksum_error = 0) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(offset & 0xFF), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) {
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  bytes.push_back(static_cast<std::uint8_t>(-sum + checksum_error));
  return ":" + HexDigits(bytes) + "\n";
}

inline std::string HexData(std::uint16_t offset, const std::vector<std::uint8_t>& data) {
  return HexRecord(0x00, offset, data);
}

inline std::string HexLinearBase(std::uint16_t upper) {
  return HexRecord(0x04, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)});
}

inline const std::string kHexEnd = ":00000001FF\n";

// One S-record of type `type` ('0' to '9') with `address_bytes` bytes of address.
inline std::string SRecord(char type, std::uint32_t address, std::size_t address_bytes,
                           const std::vector<std::uint8_t>& data, std::uint8_t checksum_error = 0) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(address_bytes + data.size() + 1)};
  for (std::size_t i = address_bytes; i > 0; --i) {
    bytes.push_back(static_cast<std::uint8_t>(address >> (8 * (i - 1))));
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : bytes) {
    sum = static_cast<std::uint8_t>(sum + byte);
  }
  bytes.push_back(static_cast<std::uint8_t>(~sum + checksum_error));
  return std::string("S") + type + HexDigits(bytes) + "\n";
}

// `count` bytes counting up from `first`.
inline std::vector<std::uint8_t> Counting(std::size_t count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first + i);
  }
  return bytes;
}

}  // namespace kerno::test
