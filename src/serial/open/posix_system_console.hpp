#pragma once

#include <sys/types.h>

#include "serial/open/posix_system_paths.hpp"

namespace kerno::posix {

// Whether the terminal device `device` (its device number) is a system console: /dev/console,
// a virtual terminal, or a tty that the kernel lists as an active console. Nothing is
// ever written to one: the kernel prints there, and a login may be reading the line.
bool IsSystemConsole(dev_t device, const SystemPaths& paths);

}  // namespace kerno::posix
