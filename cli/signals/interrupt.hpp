#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "serial/channel/serial_channel.hpp"

namespace kerno::cli {

// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT (on Windows Ctrl-C, Ctrl-Break and SIGTERM) end a run the
// way closing the window does. The first one only raises a flag that the run's polls look at.
// Another one ends the program at once, for whoever will not wait for the run to notice: it
// releases the guarded ports, writes `last_out` to stdout and `last_err` to stderr, and exits
// with 130. On POSIX a repeat within half a second of the first counts as the
// same request: a supervisor such as timeout(1) signals the process and then its whole group.
// Called before any thread starts: on POSIX the signals are blocked in every thread and taken by
// one thread of their own, in ordinary code.
void InstallInterruptHandler(const std::string& last_out, const std::string& last_err);
bool Interrupted();

// Held while a port is opened and guarded, unguarded, or probed and closed: an ending signal
// waits for it, so that no port is left with its exclusive flag set and nobody to drop it.
[[nodiscard]] inline std::unique_lock<std::mutex> HoldOffEndingSignal() {
  static std::mutex ports_changing;
  return std::unique_lock(ports_changing);
}

// The open port that an ending signal must release, in one of kMostPorts slots (one per port of
// the run: cli/outcome/upload_result.hpp); kNoPort before its owner closes it, which on POSIX also drops its exclusive
// flag. Called with the ending signal held off. A dead process's handles are released by the system, but on POSIX a
// terminal's exclusive flag would outlive it.
void GuardPort(std::size_t slot, PortHandleType handle);

}  // namespace kerno::cli
