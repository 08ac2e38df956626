#pragma once

#include <cstdint>
#include <string>

namespace kerno {

// The outcome of the current run. Only opening a port resets it; the first failure after that
// stays, so a stop or the failure that ended a run is never hidden by what fails after it.
enum class LinkStatus : std::int32_t {
  errNone = 0,
  errOpen = 1,
  errStatus = 2,
  errWrite = 3,
  errRead = 4,
  errNoData = 5,
  errClosing = 6,
  errIncomplete = 7,
};
using enum LinkStatus;

// "errNone", "errOpen", ...
const char* LinkStatusName(LinkStatus code);

// What the system said of the call on the line that failed: its code (errno; GetLastError() on
// Windows) and its own words for it, on Windows with the line errors that ClearCommError had
// reported. Unknown when no call failed: the run's own bound ran out, the other end closed the
// line (an end of file), or the run was stopped.
struct SystemError {
  std::int64_t code = 0;
  std::string text;

  bool known() const { return !text.empty(); }
};

// errno's code and the C library's words for it.
SystemError ErrnoError(int error);

// "system error 5: Input/output error"; empty when unknown.
std::string SystemErrorText(const SystemError& error);

// How the link stands: its first failure in a run, and what the system said of it; errNone as
// long as it holds.
struct LinkFailure {
  LinkStatus status = errNone;
  SystemError system;
};

}  // namespace kerno
