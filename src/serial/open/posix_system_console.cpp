#include "serial/open/posix_system_console.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string>

namespace kerno::posix {
namespace {

// Device numbers of the kernel's fixed terminals.
constexpr unsigned kVirtualTerminalMajor = 4;  // tty0 to tty63; serial ports of this major start at 64
constexpr unsigned kFirstSerialMinorOfMajor4 = 64;
constexpr unsigned kTtyAuxMajor = 5;  // 5:1 /dev/console
constexpr unsigned kConsoleMinor = 1;

}  // namespace

bool IsSystemConsole(dev_t device, const SystemPaths& paths) {
  const unsigned major_number = ::major(device);
  const unsigned minor_number = ::minor(device);
  if ((major_number == kVirtualTerminalMajor && minor_number < kFirstSerialMinorOfMajor4) ||
      (major_number == kTtyAuxMajor && minor_number == kConsoleMinor)) {
    return true;
  }
  // The consoles the kernel writes to now, by name ("tty0 ttyS0"); compared by device number, so
  // that no other name of the same device (a by-id link, a copy of the node) gets past.
  std::ifstream active(paths.tty_class_dir + "/console/active");
  for (std::string name; active >> name;) {
    struct stat info {};
    if (::stat((paths.dev_dir + "/" + name).c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) {
      return true;
    }
  }
  return false;
}

}  // namespace kerno::posix
