#include "serial/channel/posix_line_settings.hpp"

#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "serial/channel/line_settings.hpp"

namespace kerno::posix {
namespace {

// The terminal's code for the line's speed.
constexpr speed_t kLineSpeed = B115200;
static_assert(kLineBaud == 115200, "kLineSpeed must be the code of kLineBaud");

bool IsTransferFrame(const termios& settings) {
  return ::cfgetispeed(&settings) == kLineSpeed && ::cfgetospeed(&settings) == kLineSpeed &&
         (settings.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) == CS8 && (settings.c_iflag & (IXON | IXOFF)) == 0;
}

}  // namespace

bool ConfigureLine(int fd, PortOpenFailure& failure) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    failure = SettingsRefusedFailure(std::strerror(errno));
    return false;
  }
  ::cfmakeraw(&settings);
  // Every byte passes unchanged both ways: XON and XOFF are data for the transfer, never flow
  // control for the driver.
  settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNBRK | BRKINT | PARMRK | ISTRIP);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, kLineSpeed);
  ::cfsetospeed(&settings, kLineSpeed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
    failure = SettingsRefusedFailure(std::strerror(errno));
    return false;
  }
  // The call succeeds when the driver took any of the settings: what it kept is read back.
  termios kept{};
  if (::tcgetattr(fd, &kept) != 0) {
    failure = SettingsRefusedFailure(std::strerror(errno));
    return false;
  }
  if (!IsTransferFrame(kept)) {
    failure = SettingsRefusedFailure("it keeps another speed or frame than " + LineSettingsText());
    return false;
  }

  // A line without modem control (a pseudo-terminal, some adapters) has no DTR or RTS to lower.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    failure = SettingsRefusedFailure(std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace kerno::posix
