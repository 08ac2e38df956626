#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace kerno::cli {

// Where a run shows how far it has got.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // `bytes_per_second` is the stream's rate so far, 0 until a second of streaming has passed.
  virtual void Show(std::uint32_t sent, std::uint32_t size, double bytes_per_second) = 0;
  // The run is over: what follows starts on a fresh line.
  virtual void Finish() = 0;
};

// The bar of [####    ] and the percentage and byte counts, 62 characters wide; then, once the
// rate is known (`bytes_per_second` above 0), the rate and the time left.
std::string ProgressText(std::uint32_t sent, std::uint32_t size, double bytes_per_second);

// A one-line progress bar redrawn in place on a terminal.
class ProgressBar final : public ProgressDisplay {
 public:
  explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) {}
  ~ProgressBar() override { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Show(std::uint32_t sent, std::uint32_t size, double bytes_per_second) override;
  void Finish() override;

 private:
  std::FILE* terminal_;
  bool drawn_ = false;
};

}  // namespace kerno::cli
