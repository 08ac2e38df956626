/*
 * Lowers a Linux serial driver's latency and drops its wait on close for a run, then puts both
 * settings back.
 */
#include "serial/posix_driver_settings.hpp"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace kerno::posix {

std::optional<DriverSettings> TuneDriverForRun(int fd) {
  serial_struct settings{};
  if (::ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    return std::nullopt;
  }
  // The values saved are the ones read before any change, and the results of the sets are ignored,
  // so a restore writes back the old values even when a change was refused.
  const DriverSettings saved{settings.flags, settings.closing_wait};
  // One change a call: a driver refuses the whole call when it refuses one field.
  settings.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &settings);
  settings.closing_wait = ASYNC_CLOSING_WAIT_NONE;
  ::ioctl(fd, TIOCSSERIAL, &settings);
  return saved;
}

void RestoreDriverSettings(int fd, const DriverSettings& saved) {
  serial_struct settings{};
  if (::ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    return;
  }
  // The fields are restored in the reverse order of the changes, still one field per call.
  settings.closing_wait = static_cast<unsigned short>(saved.closing_wait);
  ::ioctl(fd, TIOCSSERIAL, &settings);
  settings.flags = saved.flags;
  ::ioctl(fd, TIOCSSERIAL, &settings);
}

}  // namespace kerno::posix
