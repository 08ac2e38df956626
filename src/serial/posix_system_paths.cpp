/*
 * Builds the three directories the serial code searches (tty class, devices, serial by-id), each
 * from an environment variable or a fixed default.
 */
#include "serial/posix_system_paths.hpp"

#include <cstdlib>

namespace kerno::posix {
namespace {

std::string FromEnvironment(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // An unset variable and an empty one both fall back to the default.
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

SystemPaths SystemPathsFromEnvironment() {
  return {FromEnvironment("KERNO_TTY_CLASS_DIR", "/sys/class/tty"), FromEnvironment("KERNO_DEV_DIR", "/dev"),
          FromEnvironment("KERNO_SERIAL_BY_ID_DIR", "/dev/serial/by-id")};
}

}  // namespace kerno::posix
