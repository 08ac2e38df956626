/*
 * Keeps a descriptor of its own on the slave and, on each call, asks it whether unread input
 * remains and whether exclusive mode is set.
 */
#include "tools/host_release_watch.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kerno::sim {

HostReleaseWatch::HostReleaseWatch(const std::string& slave_path)
    : fd_(::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}

HostReleaseWatch::~HostReleaseWatch() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool HostReleaseWatch::Released() const {
  int unread = 0;
  int exclusive = 0;
  // A failed open or ioctl counts as released.
  if (fd_ < 0 || ::ioctl(fd_, TIOCINQ, &unread) != 0 || ::ioctl(fd_, TIOCGEXCL, &exclusive) != 0) {
    return true;
  }
  return unread == 0 && exclusive == 0;
}

}  // namespace kerno::sim
