#pragma once

#include <string>

namespace kerno {

// A configuration call that the driver refused while a port was opened, and the system's words
// for why. Where such a refusal does not fail the open, it is the only trace of it.
struct RefusedSetting {
  std::string call;  // "SetCommState"
  std::string reason;
};

}  // namespace kerno
