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

// What the device's report says of the image: the checks every run ends with, after a failure
// too. Whether the link held is another fact (RunEnd).
struct Verdict {
  std::uint32_t sent = 0;             // image bytes handed to the port
  std::uint32_t reported_length = 0;  // from the device's report, 0 when there was none
  std::uint32_t reported_crc = 0;     // from the device's report, 0 when there was none
  bool reported = false;              // a whole report was read
  std::uint32_t pauses = 0;           // XOFF bytes read while streaming
  FailedCheck failed = FailedCheck::None;

  // Every check passed. A report that never came reads as zeros here: only `reported` tells it.
  bool checks_passed() const { return failed == FailedCheck::None; }
  // What the window's run returns: the bytes sent when every check passed, 0 otherwise.
  std::uint32_t result() const { return checks_passed() ? sent : 0; }
};

}  // namespace kerno
