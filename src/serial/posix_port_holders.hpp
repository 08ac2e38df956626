#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kerno::posix {

struct PortHolder {
  long pid = 0;
  std::string name;  // the program's name as the kernel keeps it (at most 15 characters)
};

// The other processes that have the terminal device `device` open, in ascending order of pid, as
// far as /proc shows them: another user's processes are hidden unless this one runs as root.
std::vector<PortHolder> ProgramsHolding(dev_t device);

}  // namespace kerno::posix
