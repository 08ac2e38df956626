#include "serial/channel/posix_driver_settings.hpp"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

namespace kerno::posix {
namespace {

// What is still queued at the close drains within this on a line that moves, or never: the
// discard after a failed run leaves cdc_acm's write requests to a device that stopped reading
// in flight, and those the driver cannot take back.
constexpr std::chrono::milliseconds kLongestDrain{200};
constexpr std::chrono::milliseconds kDrainLook{10};

// True as well when the driver does not say what it holds: the setting is put back then.
bool OutputDrains(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestDrain;
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(kDrainLook);
  }
}

}  // namespace

std::optional<DriverSettings> TuneDriverForRun(int fd) {
  serial_struct settings{};
  if (::ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    return std::nullopt;
  }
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
  // The driver's closing wait, put back over output that will not drain, would hold the close for
  // up to 30 s: the port keeps the close that does not wait then, until the device is plugged
  // in again.
  if (OutputDrains(fd)) {
    settings.closing_wait = static_cast<unsigned short>(saved.closing_wait);
    ::ioctl(fd, TIOCSSERIAL, &settings);
  }
  settings.flags = saved.flags;
  ::ioctl(fd, TIOCSSERIAL, &settings);
}

}  // namespace kerno::posix
