/*
 * Collects the three system folders, each from its environment variable when that is set and not
 * empty, otherwise from its standard location.
 */
#include "serial/open/posix_system_paths.hpp"

#include "platform/environment_value.hpp"

namespace kerno::posix {

SystemPaths SystemPathsFromEnvironment() {
  return {EnvironmentValueOr("KERNO_TTY_CLASS_DIR", "/sys/class/tty"), EnvironmentValueOr("KERNO_DEV_DIR", "/dev"),
          EnvironmentValueOr("KERNO_SERIAL_BY_ID_DIR", "/dev/serial/by-id")};
}

}  // namespace kerno::posix
