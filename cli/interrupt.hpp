#pragma once

#include <cstddef>
#include <string>

#include "serial/serial_channel.hpp"

namespace kerno::cli {

// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT (on Windows Ctrl-C, Ctrl-Break and SIGTERM) end a run the
// way closing the window does. The first one only raises a flag that the run's polls look at.
// Another one ends the program at once, for a run held up inside a write that makes no
// progress (up to its 1 s bound, or longer on Windows): it releases the guarded port, writes `last_out` to stdout and `last_err` to
// stderr, and exits with 130. On POSIX a repeat within half a second of the first counts as the
// same request: a supervisor such as timeout(1) signals the process and then its whole group.
void InstallInterruptHandler(const std::string& last_out, const std::string& last_err);
bool Interrupted();

// The open port that an ending signal must release, in one of kMostPorts slots (one per port of
// the run); kNoPort before its owner closes it. A dead process's handles are released by the
// system, but on POSIX a terminal's exclusive flag would outlive it.
void GuardPort(std::size_t slot, PortHandleType handle);

}  // namespace kerno::cli
