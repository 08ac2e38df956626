#pragma once

#include <cstdint>
#include <string>

namespace kerno {

// The standard CRC-32 (ISO-HDLC: zlib, PNG, IEEE 802.3); check value 0xCBF43926.
std::uint32_t CalcCRC32(const std::uint8_t* data, std::uint32_t count);

// "$" and exactly eight upper-case hexadecimal digits, the form every CRC is shown in.
std::string CrcDisplayForm(std::uint32_t crc);

}  // namespace kerno
