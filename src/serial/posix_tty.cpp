#include "serial/posix_tty.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "serial/posix_open_failure.hpp"
#include "serial/posix_system_console.hpp"

namespace kerno::posix {

int OpenTtyExclusive(const std::string& path, PortOpenFailure& failure) {
  // The name is typed by the user: only a character device may be opened, never a file that
  // firmware would then be written into.
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    failure = OpenFailureFromError(path.empty() ? ENOENT : errno, nullptr);
    return -1;
  }
  if (!S_ISCHR(info.st_mode)) {
    failure = NotASerialDevice();
    return -1;
  }
  // Even opening a console can disturb it (a modem hang-up, a login's line settings): refused
  // before the open.
  if (IsSystemConsole(info.st_rdev, SystemPathsFromEnvironment())) {
    failure = SystemConsole();
    return -1;
  }
  // Non-blocking, so a line without carrier cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure = OpenFailureFromError(errno, &info);
    return -1;
  }
  if (::isatty(fd) != 1) {
    ::close(fd);
    failure = NotASerialDevice();
    return -1;
  }
  // Root ignores TIOCEXCL when opening, so look for another holder explicitly: one that set
  // exclusive mode, or one that holds the advisory lock.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    ::close(fd);
    failure = OpenFailureFromError(EBUSY, &info);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    failure = OpenFailureFromError(error, &info);
    return -1;
  }
  ::ioctl(fd, TIOCEXCL);
  return fd;
}

void CloseTty(int fd) {
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

}  // namespace kerno::posix
