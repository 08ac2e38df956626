#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace kerno::sim {

// Lets bytes be taken off the line no faster than a serial line carries them at a given baud
// rate, ten bit times a byte. The unread rest stays in the pseudo-terminal, whose buffer fills
// and then holds up the host's writes, as a real line would.
class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // A baud rate of 0 paces nothing.
  LinePacer(std::uint32_t baud, Clock::time_point now);

  // How many bytes may be taken at `now`, at most `limit`.
  std::size_t Available(Clock::time_point now, std::size_t limit);
  void Took(std::size_t count);

  // How long until one more byte may be taken; zero when one may be taken now.
  Clock::duration UntilNextByte() const;

 private:
  double bytes_per_second_;
  double credit_ = 0;
  Clock::time_point refilled_;
};

}  // namespace kerno::sim
