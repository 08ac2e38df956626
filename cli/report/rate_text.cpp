/*
 * Formats stream rates: RateText for the final summary and RateAndTimeLeft for the live bar. KB
 * here means 1000 bytes.
 */
#include "cli/report/rate_text.hpp"

#include <cmath>
#include <cstdio>

#include "image/image_summary.hpp"
#include "serial/channel/line_settings.hpp"

namespace kerno::cli {

std::string RateText(std::uint32_t bytes, double seconds) {
  const double rate = bytes / seconds;
  char text[96];
  std::snprintf(text, sizeof text, " bytes in %.2f s, %.1f KB/s, %.0f %% of the line", seconds, rate / 1000,
                rate * 100 / kLineBytesPerSecond);
  return DigitGroups(bytes) + text;
}

std::string RateAndTimeLeft(double bytes_per_second, std::uint32_t bytes_left) {
  // Rounded up, so a partial second still counts: 30 500 bytes left at 10 000 B/s gives 3.05 s,
  // shown as "0:04".
  const auto seconds = static_cast<unsigned long>(std::ceil(bytes_left / bytes_per_second));
  char text[64];
  std::snprintf(text, sizeof text, "%6.1f KB/s, %lu:%02lu left", bytes_per_second / 1000, seconds / 60, seconds % 60);
  return text;
}

}  // namespace kerno::cli
