#pragma once

#include <cstdint>
#include <string>

namespace kerno {

// The one line every upload runs on, whatever the port: 115200 baud, 8 data bits, no parity, one
// stop bit. With the start bit, ten bits cross the wire for each byte.
inline constexpr std::uint32_t kLineBaud = 115200;
inline constexpr std::uint32_t kLineBitsPerByte = 10;
inline constexpr double kLineBytesPerSecond = static_cast<double>(kLineBaud) / kLineBitsPerByte;

// The line as the messages name it: "115200 8N1".
inline std::string LineSettingsText() { return std::to_string(kLineBaud) + " 8N1"; }

}  // namespace kerno
