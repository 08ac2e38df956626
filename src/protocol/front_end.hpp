#pragma once

#include <chrono>
#include <cstdint>

namespace kerno {

class WireTrace;

// Which of the verdict's three checks failed first; at most one does.
enum class FailedCheck { None, Pause, Length, Crc };

// "pause", "length" or "crc"; null for None.
inline const char* FailedCheckName(FailedCheck check) {
  switch (check) {
    case FailedCheck::Pause:
      return "pause";
    case FailedCheck::Length:
      return "length";
    case FailedCheck::Crc:
      return "crc";
    case FailedCheck::None:
      break;
  }
  return nullptr;
}

// What a run ends with. Every run ends with a verdict, after a failure too.
struct Verdict {
  std::uint32_t sent = 0;             // image bytes handed to the port
  std::uint32_t reported_length = 0;  // from the device's report, 0 when there was none
  std::uint32_t reported_crc = 0;     // from the device's report, 0 when there was none
  bool reported = false;              // a whole report was read
  std::uint32_t pauses = 0;           // XOFF bytes read while streaming
  FailedCheck failed = FailedCheck::None;

  bool passed() const { return failed == FailedCheck::None; }
  // The run's result: the bytes sent when every check passed, 0 otherwise.
  std::uint32_t result() const { return passed() ? sent : 0; }
};

// What an idle poll may wait for: input always, room in the output queue when a chunk is held
// up, and no later than the run's next deadline (a silence bound, the quiet period, the bound
// on a held-up write).
struct LineWait {
  bool room = false;
  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max();
};

// What a run needs of whoever shows it: the window, or the command-line uploader.
class TransferFrontEnd {
 public:
  virtual ~TransferFrontEnd() = default;

  // Lets pending work run: input, painting, the announce timer, a close request. Called at the
  // start of every poll of the waiting loops, and every 50 ms or so while streaming.
  virtual void ProcessMessages() = 0;

  // A poll of a waiting loop found nothing to read, or the port had no room for a chunk. A front
  // end may wait here for the line instead of spinning a core, but no later than `wait.until`;
  // it is never called while the port takes data.
  virtual void Idle(const LineWait& /*wait*/) {}

  // Switches the 100 ms announce timer. Setting the state it already has changes nothing; in
  // particular it does not restart the period.
  virtual void SetAnnounceTimer(bool enabled) = 0;

  // An XON ended a wait: the device is there and takes data.
  virtual void DeviceAnswered() = 0;

  // One step of progress, after `sent` of `size` bytes.
  virtual void StepProgress(std::uint32_t sent, std::uint32_t size) = 0;

  // The labels and indicators of the run's end.
  virtual void ShowVerdict(const Verdict& verdict) = 0;

  // Where the run logs what goes over the wire; null (the default) for no log. The front end's
  // announce frames go to the same trace.
  virtual WireTrace* Trace() { return nullptr; }

  // The clock the run measures its waits by. A front end that plays time itself (a scripted
  // line) steps it; everyone else has the steady clock.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

}  // namespace kerno
