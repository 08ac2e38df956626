#pragma once

// Another program on the same machine that takes a serial port: what the exclusive open must
// keep out, and the proof that a port was released.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "serial/serial_channel.hpp"

namespace kerno::testing {

class OtherProgram {
 public:
  OtherProgram() = default;
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Opens the port and holds it until this object goes; false when the port cannot be had.
  bool Takes(const std::string& port) { return channel_.Open(port) == errNone; }

 private:
  SerialChannel channel_;
};

// True when nobody holds the port and no holder left a mark on it: neither the lock nor the
// terminal's exclusive flag, which an open as root passes and the channel takes over once the
// lock is free.
inline bool PortIsFree(const std::string& port) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int exclusive = 1;
  const bool free = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// What a holder that was killed leaves behind while the terminal stays open elsewhere: the
// exclusive flag without a lock.
inline void LeaveStaleExclusiveFlag(const std::string& port) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::ioctl(fd, TIOCEXCL);
    ::close(fd);
  }
}

}  // namespace kerno::testing
