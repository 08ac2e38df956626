#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kerno::posix {

struct PortHolder {
  long pid = 0;
  // The program as it was started (its path, or the name it was run by), or the name a process
  // gave itself.
  std::string name;
  // It holds the master of this pseudo-terminal as well: the device's end of the line (a
  // simulator, a virtual machine's serial port), not a program competing for the port.
  bool device_side = false;
};

// The other processes that have the terminal device `device` open, in ascending order of pid, as
// far as /proc shows them: another user's processes are hidden unless this one runs as root.
std::vector<PortHolder> ProgramsHolding(dev_t device);

// Those of `holders` that are not the device's own end of the line.
std::vector<PortHolder> CompetingHolders(std::vector<PortHolder> holders);

}  // namespace kerno::posix
