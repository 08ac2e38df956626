/*
 * Builds the text of the progress line and draws it in place. ProgressText makes the bar, counts
 * and rate. ProgressBar::Show rewrites the line after a carriage return, and Finish ends the line
 * with a newline only when something was drawn.
 */
#include "cli/report/progress_bar.hpp"

#include "cli/report/rate_text.hpp"

namespace kerno::cli {

std::string ProgressText(std::uint32_t sent, std::uint32_t size, double bytes_per_second) {
  constexpr int kWidth = 40;
  // A size of 0 counts as complete, so there is no division by zero. The 64-bit product keeps sent
  // * 100 from overflowing: 50000 of 200000 gives 25 %, and so 10 '#'.
  const std::uint64_t percent = size == 0 ? 100 : std::uint64_t{sent} * 100 / size;
  const std::string filled(static_cast<std::size_t>(percent * kWidth / 100), '#');
  char text[128];
  std::snprintf(text, sizeof text, "[%-*s] %3u%%  %u/%u bytes", kWidth, filled.c_str(), static_cast<unsigned>(percent),
                static_cast<unsigned>(sent), static_cast<unsigned>(size));
  if (bytes_per_second <= 0) {
    return text;
  }
  return text + ("  " + RateAndTimeLeft(bytes_per_second, size - sent));
}

void ProgressBar::Show(std::uint32_t sent, std::uint32_t size, double bytes_per_second) {
  std::fprintf(terminal_, "\r%s", ProgressText(sent, size, bytes_per_second).c_str());
  std::fflush(terminal_);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (drawn_) {
    std::fputc('\n', terminal_);
    std::fflush(terminal_);
    drawn_ = false;
  }
}

}  // namespace kerno::cli
