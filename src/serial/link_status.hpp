#pragma once

#include <cstdint>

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

}  // namespace kerno
