#pragma once

#include <cstdint>

namespace kerno {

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

}  // namespace kerno
