#pragma once

// The serial driver's own settings that a run changes (TIOCSSERIAL), where the driver has them:
// a UART's, a USB-serial bridge's or a CDC-ACM device's, never a pseudo-terminal's.

#include <optional>

namespace kerno::posix {

struct DriverSettings {
  int flags = 0;
  int closing_wait = 0;
};

// Asks the driver for low latency (an FTDI adapter then passes a lone byte from the device on
// within 1 ms instead of its 16 ms latency timer) and for a close that does not wait for unsent
// output, each where the driver takes it; the closing wait only root may change. Returns the
// settings as they were, or nothing when the driver has none.
std::optional<DriverSettings> TuneDriverForRun(int fd);

// Puts back what TuneDriverForRun changed; the closing wait only once the output has drained.
void RestoreDriverSettings(int fd, const DriverSettings& saved);

}  // namespace kerno::posix
