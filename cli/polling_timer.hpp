#pragma once

#include <chrono>

namespace kerno::cli {

// A timer for a program without an event loop: whoever polls asks whether a tick is due.
// Enabling an enabled timer does not restart its period.
class PollingTimer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PollingTimer(Clock::duration interval) : interval_(interval) {}

  void SetEnabled(bool enabled) {
    if (enabled && !enabled_) {
      next_tick_ = Clock::now() + interval_;
    }
    enabled_ = enabled;
  }

  // When the next tick falls due; never while disabled.
  Clock::time_point NextTick() const { return enabled_ ? next_tick_ : Clock::time_point::max(); }

  // True once per elapsed interval while enabled. Ticks missed while nobody polled are not
  // made up for, as with a window's timer.
  bool TickDue() {
    const auto now = Clock::now();
    if (!enabled_ || now < next_tick_) {
      return false;
    }
    next_tick_ = now + interval_;
    return true;
  }

 private:
  Clock::duration interval_;
  bool enabled_ = false;
  Clock::time_point next_tick_{};
};

}  // namespace kerno::cli
