#pragma once

#include <array>
#include <cstdint>

#include "serial/serial_channel.hpp"

namespace kerno {

inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;

using AnnounceFrame = std::array<std::uint8_t, 6>;

// 55 AA 55, then the low 24 bits of the size, most significant byte first.
AnnounceFrame MakeAnnounceFrame(std::uint32_t size);

// One frame in one write. It looks at neither the port nor the run: a failed write just records
// errWrite, which the run then sees.
void WriteAnnounceFrame(SerialChannel& channel, std::uint32_t size);

}  // namespace kerno
