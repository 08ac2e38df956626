#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "serial/posix_tty.hpp"
#include "serial/serial_channel.hpp"

namespace kerno {
namespace {

// How long a read or a write may see no progress before the line counts as failed. A device
// that was unplugged or hung up fails at once; this bounds a line that just stops.
constexpr int kStallMilliseconds = 1000;

int Fd(PortHandleType handle) { return static_cast<int>(handle); }

// True when the descriptor is ready; a closed port (negative descriptor) counts as ready so that
// the call that follows fails at once, as it does on any invalid handle.
bool WaitFor(int fd, short events, int milliseconds) {
  if (fd < 0) {
    return true;
  }
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, milliseconds);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (entry.revents & events) != 0;
}

void ConfigureLine(int fd) {
  termios settings{};
  // Unreadable settings still get every field below; the rest stays zero.
  ::tcgetattr(fd, &settings);
  ::cfmakeraw(&settings);
  // Every byte passes unchanged both ways: XON and XOFF are data for the transfer, never flow
  // control for the driver.
  settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNBRK | BRKINT | PARMRK | ISTRIP);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B115200);
  ::cfsetospeed(&settings, B115200);
  ::tcsetattr(fd, TCSANOW, &settings);

  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &lines);

  // CLOCAL is set now, so a missing carrier can no longer hold a read or write.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  // The driver's queues have a fixed size on this platform: there is nothing to request.
}

void Settle(int fd) {
  // A terminal has no sticky error state to clear between the two rounds.
  ::tcflush(fd, TCIFLUSH);
  ::tcdrain(fd);
  ::tcflush(fd, TCIFLUSH);
  ::tcdrain(fd);
}

}  // namespace

LinkStatus SerialChannel::Open(const std::string& name) {
  ClearError();
  open_failure_ = {};
  const int fd = posix::OpenTtyExclusive(posix::DevicePath(name), open_failure_);
  handle_ = fd;
  if (fd < 0) {
    handle_ = kNoPort;
    SetError(errOpen);
    return Error();
  }
  ConfigureLine(fd);
  Settle(fd);
  return Error();
}

std::uint32_t SerialChannel::BytesPending() {
  writable_ = false;
  int pending = 0;
  if (::ioctl(Fd(handle_), TIOCINQ, &pending) != 0 || pending < 0) {
    SetError(errStatus);
    return 0;
  }
  return static_cast<std::uint32_t>(pending);
}

std::uint32_t SerialChannel::BytesPendingBeforeWrite() {
  pollfd entry{Fd(handle_), POLLIN | POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // Room for output and nothing else: no input, no hang-up, no error that the count would report.
  if (ready == 1 && entry.revents == POLLOUT) {
    writable_ = true;
    return 0;
  }
  return BytesPending();
}

std::uint32_t SerialChannel::Write(const void* buffer, std::uint32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t written = 0;
  bool room_known = std::exchange(writable_, false);
  while (written < count) {
    if (!std::exchange(room_known, false) && !WaitFor(Fd(handle_), POLLOUT, kStallMilliseconds)) {
      break;
    }
    const ssize_t n = ::write(Fd(handle_), bytes + written, count - written);
    if (n > 0) {
      written += static_cast<std::uint32_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      break;
    }
  }
  if (written < count) {
    SetError(errWrite);
  }
  return written;
}

std::uint32_t SerialChannel::Read(void* buffer, std::uint32_t count) {
  writable_ = false;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::uint32_t got = 0;
  bool failed = false;
  while (got < count && !failed) {
    if (!WaitFor(Fd(handle_), POLLIN, kStallMilliseconds)) {
      failed = true;
      break;
    }
    const ssize_t n = ::read(Fd(handle_), bytes + got, count - got);
    if (n > 0) {
      got += static_cast<std::uint32_t>(n);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      failed = true;  // end of file: the other end hung up
    }
  }
  // A failed read that delivered nothing reads as no data.
  if (got == 0) {
    SetError(errNoData);
  } else if (failed) {
    SetError(errRead);
  }
  return got;
}

void SerialChannel::WaitForInput(int milliseconds) {
  if (handle_ == kNoPort) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  WaitFor(Fd(handle_), POLLIN, milliseconds);
}

void SerialChannel::Close() {
  writable_ = false;
  if (handle_ == kNoPort) {
    return;
  }
  const int fd = Fd(handle_);
  handle_ = kNoPort;
  posix::CloseTty(fd);
}

}  // namespace kerno
