#pragma once

// Why a terminal could not be opened, in words that name the cause and the fix.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "serial/open/port_open_failure.hpp"
#include "serial/open/posix_port_holders.hpp"

namespace kerno::posix {

PortOpenFailure NotASerialDevice();
PortOpenFailure SystemConsole();
PortOpenFailure ControllingTerminal();

// `group` is the device's group when its members may open it, else empty.
PortOpenFailure PermissionDenied(const std::string& group);

// `holders` as ProgramsHolding finds them; empty when none can be seen.
PortOpenFailure HeldByAnotherProgram(const std::vector<PortHolder>& holders);

// The failure behind `error` (an errno value) when opening or locking the device at `path`;
// `info` is what stat said of it, when it said anything.
PortOpenFailure OpenFailureFromError(int error, const struct stat* info);

}  // namespace kerno::posix
