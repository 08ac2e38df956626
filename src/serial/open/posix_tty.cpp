#include "serial/open/posix_tty.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "serial/open/posix_open_failure.hpp"
#include "serial/open/posix_system_console.hpp"

namespace kerno::posix {

namespace {

// Terminal devices that are no serial line: those of major 5 besides the console, such as the
// pseudo-terminal multiplexer /dev/ptmx, whose open would hand out a fresh master that nothing
// ever answers on, and the virtual consoles /dev/tty0 to /dev/tty63 (major 4, the serial ports
// of that major start at minor 64), should the console check not have caught them.
bool IsNonSerialTerminal(dev_t device) {
  return ::major(device) == 5 || (::major(device) == 4 && ::minor(device) < 64);
}

// Whether any process holds a lock on the file; /proc/locks names it by the device of its file
// system (hexadecimal major:minor) and its inode. When the table cannot be read, a lock is
// assumed and the port is reported in use.
bool AnyLockOn(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  if (!locks) {
    return true;
  }
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) {
      // Numbers, not text: the table pads the device numbers with zeros.
      unsigned major_number = 0;
      unsigned minor_number = 0;
      unsigned long inode = 0;
      if (std::sscanf(field.c_str(), "%x:%x:%lu", &major_number, &minor_number, &inode) == 3 &&
          major_number == ::major(file.st_dev) && minor_number == ::minor(file.st_dev) && inode == file.st_ino) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::string DevicePath(const std::string& name) {
  if (name.empty() || name.front() == '/') {
    return name;
  }
  return "/dev/" + name;
}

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
  // before the open, and before the check below, which would call the console's aliases no
  // serial line.
  if (IsSystemConsole(info.st_rdev, SystemPathsFromEnvironment())) {
    failure = SystemConsole();
    return -1;
  }
  if (info.st_rdev == ::makedev(5, 0)) {
    failure = ControllingTerminal();
    return -1;
  }
  if (IsNonSerialTerminal(info.st_rdev)) {
    failure = NotASerialDevice();
    return -1;
  }
  // Non-blocking, so a line without carrier cannot hold the open.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // The exclusive flag belongs to the terminal, not to the process that set it: a holder that
    // was killed leaves it set for as long as anything else keeps the terminal open (the far end
    // of a pseudo-terminal, another program). Every holder also takes the lock, which the kernel
    // drops with the process; and a flag is only stale while no program but the device's end
    // has the terminal open.
    failure = error == EBUSY && !AnyLockOn(info) && CompetingHolders(ProgramsHolding(info.st_rdev)).empty()
                  ? MakeOpenFailure(OpenFailureCause::Busy,
                                    "a program that was killed left the port locked; unplug and replug the device "
                                    "(or restart the program on its other end), or open it once as root to clear "
                                    "the lock")
                  : OpenFailureFromError(error, &info);
    return -1;
  }
  if (::isatty(fd) != 1) {
    ::close(fd);
    failure = NotASerialDevice();
    return -1;
  }
  // Root ignores the exclusive flag when opening, so the lock decides who holds the port. With
  // the lock taken, a flag that is still set was left by a holder that is gone; setting it
  // below makes it ours.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    failure = OpenFailureFromError(error, &info);
    return -1;
  }
  // A program that neither set the flag nor took the lock (a plain reader such as cat) still
  // takes bytes meant for the upload: the port is one program's at a time, as on Windows.
  if (const auto holders = CompetingHolders(ProgramsHolding(info.st_rdev)); !holders.empty()) {
    ::close(fd);
    failure = HeldByAnotherProgram(holders);
    return -1;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    const int error = errno;
    ::close(fd);
    failure = OpenFailureFromError(error, &info);
    return -1;
  }
  return fd;
}

bool IsPseudoTerminalSlave(dev_t device) { return ::major(device) >= 136 && ::major(device) <= 143; }

void CloseTty(int fd) {
  // A close has no one left to tell of a failure; the lock, which decides who holds the port,
  // goes with the descriptor.
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

}  // namespace kerno::posix
