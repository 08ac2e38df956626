// Preloaded (LD_PRELOAD) into a program under test: its writes to a terminal fail, as they do to
// an adapter that is pulled in the middle of an upload, once the terminal has taken some bytes.
// The standard descriptors are left alone.
//   KERNO_FAILING_WRITE_AFTER=N    bytes the terminal takes before its writes fail
//   KERNO_FAILING_WRITE_ERRNO=N    the errno a failing write leaves

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

std::size_t Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::strtoul(value, nullptr, 10) : 0;
}

std::atomic<std::size_t> taken{0};

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto next = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
  if (fd <= STDERR_FILENO || !::isatty(fd)) {
    return next(fd, buffer, count);
  }
  static const std::size_t after = Setting("KERNO_FAILING_WRITE_AFTER");
  const std::size_t left = after - std::min(after, taken.load());
  if (left == 0 && count != 0) {
    errno = static_cast<int>(Setting("KERNO_FAILING_WRITE_ERRNO"));
    return -1;
  }
  const ssize_t written = next(fd, buffer, std::min(count, left));
  if (written > 0) {
    taken += static_cast<std::size_t>(written);
  }
  return written;
}
