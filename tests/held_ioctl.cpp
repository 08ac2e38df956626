// Preloaded (LD_PRELOAD) into a program under test: holds it for a while at one terminal ioctl,
// so that a test can signal it between two steps that otherwise follow each other within
// microseconds.
//   KERNO_HELD_IOCTL=TIOCEXCL      the first exclusive-flag set, held once the flag is set
//   KERNO_HELD_IOCTL=TIOCNXCL      the first exclusive-flag clear, held before the flag is cleared
//   KERNO_HELD_MARK=PATH           created when the hold begins
//   KERNO_HELD_MILLISECONDS=N      how long the hold lasts

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

using IoctlFunction = int (*)(int, unsigned long, ...);

std::atomic<bool> held{false};

unsigned long HeldRequest() {
  const char* name = std::getenv("KERNO_HELD_IOCTL");
  if (name == nullptr) {
    return 0;
  }
  return std::strcmp(name, "TIOCEXCL") == 0 ? TIOCEXCL : std::strcmp(name, "TIOCNXCL") == 0 ? TIOCNXCL : 0;
}

// Signals that the program lets through must not cut the hold short.
void Hold() {
  if (const char* mark = std::getenv("KERNO_HELD_MARK")) {
    ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  const char* length = std::getenv("KERNO_HELD_MILLISECONDS");
  const long milliseconds = length != nullptr ? std::atol(length) : 2000;
  timespec left{milliseconds / 1000, milliseconds % 1000 * 1'000'000};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static const auto next = reinterpret_cast<IoctlFunction>(::dlsym(RTLD_NEXT, "ioctl"));
  const bool hold = request == HeldRequest() && !held.exchange(true);
  if (hold && request == TIOCNXCL) {
    Hold();
  }
  const int result = next(fd, request, argument);
  const int error = errno;
  if (hold && request == TIOCEXCL) {
    Hold();
  }
  errno = error;
  return result;
}
