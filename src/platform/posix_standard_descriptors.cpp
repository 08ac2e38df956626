#include "platform/posix_standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kerno::posix {

void OpenMissingStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor is the one that is missing: those below it are open by now.
    if (::open("/dev/null", O_RDWR) != fd) {
      // Without it the first port opened would take the place of a standard stream.
      std::_Exit(EXIT_FAILURE);
    }
  }
}

}  // namespace kerno::posix
