#pragma once

#include <chrono>
#include <cstdint>

#include "protocol/verdict.hpp"

namespace kerno {

class AnnounceSchedule;

// What an idle poll may wait for: input always, room in the output queue when a chunk is held
// up, and no later than the run's next deadline (a silence bound, the quiet period, the bound
// on a held-up write, the next announce frame).
struct LineWait {
  bool room = false;
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
};

// What a run needs of whoever shows it: the window, or the command-line uploader.
class TransferFrontEnd {
 public:
  virtual ~TransferFrontEnd() = default;

  // Lets pending work run: input, painting, a window's Timer1, a close request. Called at the
  // start of every poll of the waiting loops, and every 50 ms or so while streaming.
  virtual void ProcessMessages() = 0;

  // A poll of a waiting loop found nothing to read, or the port had no room for a chunk. A front
  // end may wait here for the line instead of spinning a core, but no later than `wait.until`;
  // it is never called while the port takes data.
  virtual void Idle(const LineWait& /*wait*/) {}

  // Announcing starts (`schedule` non-null) or stops (null). A front end whose own timer should
  // keep the period (the window's Timer1) fires `schedule` at its ticks until told to stop, and
  // returns true; the default returns false, and the run polls the schedule by Now().
  virtual bool ClockAnnounces(AnnounceSchedule* /*schedule*/) { return false; }

  // An XON ended a wait: the device is there and takes data.
  virtual void DeviceAnswered() = 0;

  // The port took the image's last byte: streaming is over, whatever the driver still holds.
  virtual void StreamEnded() {}
  // One step of progress, after `sent` of `size` bytes.
  virtual void StepProgress(std::uint32_t sent, std::uint32_t size) = 0;

  // The labels and indicators of the run's end.
  virtual void ShowVerdict(const Verdict& verdict) = 0;

  // The clock the run measures its waits by. A front end that plays time itself (a scripted
  // line) steps it; everyone else has the steady clock.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

}  // namespace kerno
