#pragma once

#include <chrono>
#include <cstdint>

#include "serial/channel/byte_channel.hpp"

namespace kerno {

class WireTrace;

// How often a run announces its image while it waits for the device's first answer.
inline constexpr std::chrono::milliseconds kAnnouncePeriod{100};

// The announce frames of one run: on while the run waits for the device's first answer, one
// frame a period. The run switches it; either the run keeps its period by the front end's clock
// (Poll), or a front end with a timer of its own fires it at each tick (Fire).
class AnnounceSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  // Frames go to `channel`, and to `trace` when there is one.
  AnnounceSchedule(ByteChannel& channel, std::uint32_t image_size, WireTrace* trace)
      : channel_(channel), image_size_(image_size), trace_(trace) {}

  // True when the state changed. Switching on what is on does not restart the period.
  bool Switch(bool on, Clock::time_point now);
  bool on() const { return on_; }

  // When Poll sends the next frame; never while off.
  Clock::time_point NextTick() const { return on_ ? next_tick_ : Clock::time_point::max(); }

  // Sends a frame once a period has passed since the last one, or since it was switched on.
  // Periods missed while nobody polled are not made up for, as with a window's timer. True when
  // a frame was due.
  bool Poll(Clock::time_point now);

  // One frame now, at a tick of the front end's own timer, while on and while no byte from the
  // device waits to be read.
  void Fire();

 private:
  ByteChannel& channel_;
  std::uint32_t image_size_;
  WireTrace* trace_;
  bool on_ = false;
  Clock::time_point next_tick_{};
};

}  // namespace kerno
