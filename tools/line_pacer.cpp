#include "tools/line_pacer.hpp"

#include <algorithm>
#include <cmath>

namespace kerno::sim {
namespace {

// Credit saved up while idle is capped: after a quiet spell the line still delivers at its
// rate, not in one burst. Two milliseconds covers a poll that wakes a little late.
constexpr std::chrono::duration<double> kLongestBurst = std::chrono::milliseconds(2);

}  // namespace

LinePacer::LinePacer(std::uint32_t baud, Clock::time_point now) : bytes_per_second_(baud / 10.0), refilled_(now) {}

std::size_t LinePacer::Available(Clock::time_point now, std::size_t limit) {
  if (bytes_per_second_ == 0) {
    return limit;
  }
  const std::chrono::duration<double> elapsed = now - refilled_;
  refilled_ = now;
  const double burst = std::max(1.0, bytes_per_second_ * kLongestBurst.count());
  credit_ = std::min(burst, credit_ + elapsed.count() * bytes_per_second_);
  return std::min(limit, static_cast<std::size_t>(credit_));
}

void LinePacer::Took(std::size_t count) {
  if (bytes_per_second_ != 0) {
    credit_ -= static_cast<double>(count);
  }
}

LinePacer::Clock::duration LinePacer::UntilNextByte() const {
  if (bytes_per_second_ == 0 || credit_ >= 1) {
    return Clock::duration::zero();
  }
  const std::chrono::duration<double> wait((1 - credit_) / bytes_per_second_);
  return std::chrono::ceil<Clock::duration>(wait);
}

}  // namespace kerno::sim
