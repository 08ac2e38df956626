#pragma once

#include <cstdint>
#include <string>

namespace kerno::cli {

// How fast a stream went: "65 536 bytes in 6.31 s, 10.4 KB/s, 90 % of the line", the line being
// the upload's (kLineBytesPerSecond). `seconds` is above zero.
std::string RateText(std::uint32_t bytes, double seconds);

// How fast a stream goes and how long the rest takes at that rate: " 10.4 KB/s, 0:03 left",
// always as wide for the same number of minutes, so that a line redrawn in place leaves nothing
// of the last one behind. `bytes_per_second` is above zero.
std::string RateAndTimeLeft(double bytes_per_second, std::uint32_t bytes_left);

}  // namespace kerno::cli
