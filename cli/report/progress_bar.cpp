#include "cli/report/progress_bar.hpp"


namespace kerno::cli {

std::string ProgressText(std::uint32_t sent, std::uint32_t size) {
  constexpr int kWidth = 40;
  const std::uint64_t percent = size == 0 ? 100 : std::uint64_t{sent} * 100 / size;
  const std::string filled(static_cast<std::size_t>(percent * kWidth / 100), '#');
  char text[128];
  std::snprintf(text, sizeof text, "[%-*s] %3u%%  %u/%u bytes", kWidth, filled.c_str(), static_cast<unsigned>(percent),
                static_cast<unsigned>(sent), static_cast<unsigned>(size));
  return text;
}

void ProgressBar::Show(std::uint32_t sent, std::uint32_t size) {
  std::fprintf(terminal_, "\r%s", ProgressText(sent, size).c_str());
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
