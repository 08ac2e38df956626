#pragma once

#include <string>

namespace kerno::posix {

// Where the kernel shows this machine's terminals. Each folder can be moved by an environment
// variable, so tests describe a machine of their own and never touch the real serial devices.
struct SystemPaths {
  std::string tty_class_dir;  // $KERNO_TTY_CLASS_DIR, else /sys/class/tty
  std::string dev_dir;        // $KERNO_DEV_DIR, else /dev: where the terminals' device files are
  std::string by_id_dir;      // $KERNO_SERIAL_BY_ID_DIR, else /dev/serial/by-id: stable names of USB ports
};

SystemPaths SystemPathsFromEnvironment();

}  // namespace kerno::posix
