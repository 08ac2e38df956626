#pragma once

// POSIX terminal helpers shared by the channel and the port probe; nothing above serial/ sees them.

#include <sys/types.h>

#include <string>

#include "serial/open/port_open_failure.hpp"

namespace kerno::posix {

// Port names are device paths; a relative name such as "ttyUSB0" or "pts/0" means the device
// under /dev.
std::string DevicePath(const std::string& name);

// Opens a terminal device for reading and writing, exclusively, without waiting for a carrier
// and without making it the controlling terminal. Only terminal devices open: anything else
// (a regular file, a folder, a pipe) fails, and a system console is never opened. Returns the
// descriptor, or -1 with `failure` saying why in words a user can act on.
int OpenTtyExclusive(const std::string& path, PortOpenFailure& failure);

// Gives up exclusivity and closes the descriptor.
void CloseTty(int fd);

// A slave of the pseudo-terminal multiplexer (majors 136 to 143): its far end is a program that
// reads at its own pace, and its driver reports no output queue.
bool IsPseudoTerminalSlave(dev_t device);

}  // namespace kerno::posix
