/*
 * Meters writes to the underlying line like a token bucket: credit grows with the time since the
 * last refill at bytes_per_second, capped at the allowance. Write spends credit only on the bytes
 * the line actually took, and NextRoom tells a caller when one whole byte of credit will exist
 * again.
 */
#include "cli/run/paced_channel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kerno::cli {

PacedChannel::PacedChannel(ByteChannel& line, double bytes_per_second, std::uint32_t allowance,
                           std::function<Clock::time_point()> now)
    : line_(line),
      bytes_per_second_(bytes_per_second),
      allowance_(allowance),
      now_(std::move(now)),
      credit_(allowance),
      refilled_(now_()) {}

void PacedChannel::Refill() {
  const Clock::time_point now = now_();
  const std::chrono::duration<double> elapsed = now - refilled_;
  credit_ = std::min(allowance_, credit_ + elapsed.count() * bytes_per_second_);
  refilled_ = now;
}

std::uint32_t PacedChannel::Write(const void* buffer, std::uint32_t count) {
  Refill();
  const auto allowed = std::min(count, static_cast<std::uint32_t>(std::floor(credit_)));
  if (allowed == 0) {
    return 0;
  }
  const std::uint32_t written = Passed(line_.Write(buffer, allowed));
  credit_ -= written;
  return written;
}

PacedChannel::Clock::time_point PacedChannel::NextRoom() {
  Refill();
  if (credit_ >= 1) {
    return refilled_;
  }
  // Example: 0.25 bytes of credit at 100 bytes a second means a wait of 7.5 ms, rounded up to the
  // clock's tick so that the returned time is never early.
  const std::chrono::duration<double> wait((1 - credit_) / bytes_per_second_);
  return refilled_ + std::chrono::ceil<Clock::duration>(wait);
}

}  // namespace kerno::cli
