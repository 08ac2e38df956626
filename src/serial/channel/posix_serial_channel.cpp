#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "serial/channel/posix_driver_settings.hpp"
#include "serial/channel/posix_line_settings.hpp"
#include "serial/channel/serial_channel.hpp"
#include "serial/channel/wire_queue.hpp"
#include "serial/open/posix_tty.hpp"

namespace kerno {
namespace {

int Fd(PortHandleType handle) { return static_cast<int>(handle); }

// Input that came before the port was ours is dropped, output an earlier user left is sent, and
// what came in while it went is dropped too: the first byte a read returns arrived after the
// open. tcdrain waits whatever the descriptor's mode, so this is the one call that may hold the
// run, at the open, for as long as the line takes to send what was left. A terminal keeps no
// error state to clear between the rounds, and nothing is written after the drain, so a second
// one would have nothing to wait for.
void Settle(int fd) {
  ::tcflush(fd, TCIFLUSH);
  ::tcdrain(fd);
  ::tcflush(fd, TCIFLUSH);
}

}  // namespace

LinkStatus SerialChannel::Open(const std::string& name) {
  ClearError();
  open_failure_ = {};
  // The descriptor is non-blocking and stays so: another reader on the line can take a byte
  // between the count and the read, and a device that stops reading fills the output queue;
  // neither may hold the run inside a system call. The driver's queues have a fixed size on this
  // platform: there is nothing to request.
  const int fd = posix::OpenTtyExclusive(posix::DevicePath(name), open_failure_);
  handle_ = fd;
  if (fd < 0) {
    handle_ = kNoPort;
    SetError(errOpen);
    return Error();
  }
  if (!posix::ConfigureLine(fd, open_failure_)) {
    posix::CloseTty(fd);
    handle_ = kNoPort;
    SetError(errOpen);
    return Error();
  }
  Settle(fd);
  driver_settings_ = posix::TuneDriverForRun(fd);
  queues_ahead_ = QueuesAheadOfTheWire(name);
  return Error();
}

std::uint32_t SerialChannel::BytesPending() {
  int pending = 0;
  if (::ioctl(Fd(handle_), TIOCINQ, &pending) != 0) {
    SetError(errStatus, ErrnoError(errno));
    return 0;
  }
  if (pending < 0) {
    SetError(errStatus);
    return 0;
  }
  return static_cast<std::uint32_t>(pending);
}

ChunkLook SerialChannel::LookBeforeChunk() {
  pollfd entry{Fd(handle_), POLLIN | POLLOUT, 0};
  int ready;
  do {
    ready = ::poll(&entry, 1, 0);
  } while (ready < 0 && errno == EINTR);
  // A write takes whatever fits in the driver's 4 KiB queue, while the kernel reports room only
  // below 256 bytes queued: a port that sends at the line rate gets a chunk only then.
  const bool room = !queues_ahead_ || (ready == 1 && (entry.revents & POLLOUT) != 0);
  // Room for output and nothing else: no input, no hang-up, no error that the count would report.
  if (ready == 1 && entry.revents == POLLOUT) {
    return {0, room};
  }
  return {BytesPending(), room};
}

std::uint32_t SerialChannel::Write(const void* buffer, std::uint32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t written = 0;
  while (written < count) {
    const ssize_t n = ::write(Fd(handle_), bytes + written, count - written);
    if (n > 0) {
      written += static_cast<std::uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full queue takes no more for now; anything else is a failed line.
      if (n == 0) {
        SetError(errWrite);
      } else if (errno != EAGAIN) {
        SetError(errWrite, ErrnoError(errno));
      }
      break;
    }
  }
  return written;
}

std::uint32_t SerialChannel::Read(void* buffer, std::uint32_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::uint32_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(Fd(handle_), bytes + got, count - got);
    if (n > 0) {
      got += static_cast<std::uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // Nothing there (another reader took it) is no input; end of file or an error means the
      // other end hung up.
      const LinkStatus failed = got == 0 ? errNoData : errRead;
      if (n == 0) {
        SetError(failed);
      } else if (errno != EAGAIN) {
        SetError(failed, ErrnoError(errno));
      }
      break;
    }
  }
  return got;
}

// A pseudo-terminal reports an empty queue while its far end has not read what was written.
std::optional<std::uint32_t> SerialChannel::OutputQueued() {
  struct stat info {};
  int queued = 0;
  if (::fstat(Fd(handle_), &info) != 0 || posix::IsPseudoTerminalSlave(info.st_rdev) ||
      ::ioctl(Fd(handle_), TIOCOUTQ, &queued) != 0 || queued < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(queued);
}

void SerialChannel::DiscardOutput() { ::tcflush(Fd(handle_), TCOFLUSH); }

void SerialChannel::WaitForLine(bool room, std::chrono::steady_clock::time_point until) {
  if (handle_ == kNoPort) {
    std::this_thread::sleep_until(until);
    return;
  }
  // Rounded up: waking a little early would only make another pass that waits again.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  const auto milliseconds = std::max<long long>(left.count(), 0);
  const short events = room ? POLLIN | POLLOUT : POLLIN;
  pollfd entry{Fd(handle_), events, 0};
  // A signal ends the wait early, which only brings the caller's next look forward.
  ::poll(&entry, 1, static_cast<int>(std::min<long long>(milliseconds, std::numeric_limits<int>::max())));
}

void SerialChannel::Close() {
  if (handle_ == kNoPort) {
    return;
  }
  const int fd = Fd(handle_);
  handle_ = kNoPort;
  if (driver_settings_) {
    posix::RestoreDriverSettings(fd, *driver_settings_);
    driver_settings_.reset();
  }
  posix::CloseTty(fd);
}

}  // namespace kerno
