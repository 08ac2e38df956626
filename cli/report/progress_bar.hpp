#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kerno::cli {

// Where a run shows how far it has got.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void Show(std::uint32_t sent, std::uint32_t size) = 0;
  // The run is over: what follows starts on a fresh line.
  virtual void Finish() = 0;
};

// The bar of [####    ] and the percentage and byte counts, 62 characters wide.
std::string ProgressText(std::uint32_t sent, std::uint32_t size);

// A one-line progress bar redrawn in place on a terminal.
class ProgressBar final : public ProgressDisplay {
 public:
  explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) {}
  ~ProgressBar() override { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Show(std::uint32_t sent, std::uint32_t size) override;
  void Finish() override;

 private:
  std::FILE* terminal_;
  bool drawn_ = false;
};

}  // namespace kerno::cli
