#pragma once

#include <cstdint>

namespace kerno {

// The outcome of the current run. A code stays until something overwrites it: only opening a
// port resets it, and every failing operation writes its own code over whatever is there.
enum LinkStatus : std::int32_t {
  errNone = 0,
  errOpen = 1,
  errStatus = 2,
  errWrite = 3,
  errRead = 4,
  errNoData = 5,
  errClosing = 6,
  errIncomplete = 7,
};

// "errNone", "errOpen", ...; "unknown" for a value outside the table.
const char* LinkStatusName(std::int32_t code);

}  // namespace kerno
