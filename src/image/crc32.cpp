#include "image/crc32.hpp"

#include <array>
#include <cstdio>

namespace kerno {

std::uint32_t CalcCRC32(const std::uint8_t* data, std::uint32_t count) {
  // Built per call on purpose: no shared state, and 2048 shift steps are nothing next to a file read.
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    std::uint32_t entry = i;
    for (int bit = 0; bit < 8; ++bit) {
      entry = (entry & 1U) != 0 ? (entry >> 1) ^ 0xEDB88320U : entry >> 1;
    }
    table[i] = entry;
  }
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::uint32_t i = 0; i < count; ++i) {
    crc = table[(crc ^ data[i]) & 0xFFU] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFU;
}

std::string CrcDisplayForm(std::uint32_t crc) {
  char text[10];
  std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(crc));
  return text;
}

}  // namespace kerno
