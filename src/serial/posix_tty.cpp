#include "serial/posix_tty.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kerno::posix {
namespace {

std::string DescribeOpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device";
    case EACCES:
    case EPERM:
      return "permission denied: add your user to the 'dialout' group "
             "(sudo usermod -aG dialout $USER) and log in again";
    case EBUSY:
    case EWOULDBLOCK:
      return "the port is in use by another program";
    case EIO:
      return "the device does not respond (is there hardware behind this port?)";
    default:
      return std::strerror(error);
  }
}

}  // namespace

int OpenTtyExclusive(const std::string& path, std::string& failure) {
  // The name is typed by the user: only a character device may be opened, never a file that
  // firmware would then be written into.
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    failure = DescribeOpenError(path.empty() ? ENOENT : errno);
    return -1;
  }
  if (!S_ISCHR(info.st_mode)) {
    failure = "not a serial device";
    return -1;
  }
  // Non-blocking, so a line without carrier cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure = DescribeOpenError(errno);
    return -1;
  }
  if (::isatty(fd) != 1) {
    ::close(fd);
    failure = "not a serial device";
    return -1;
  }
  // Root ignores TIOCEXCL when opening, so look for another holder explicitly: one that set
  // exclusive mode, or one that holds the advisory lock.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    ::close(fd);
    failure = DescribeOpenError(EBUSY);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    failure = DescribeOpenError(error);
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
