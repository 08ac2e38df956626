#pragma once

#include <cstdint>
#include <cstdio>

namespace kerno::cli {

// A one-line progress bar redrawn in place on a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) {}
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Show(std::uint32_t sent, std::uint32_t size);
  // Ends the line, so that what follows starts on a fresh one.
  void Finish();

 private:
  std::FILE* terminal_;
  bool drawn_ = false;
};

}  // namespace kerno::cli
