#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "exit_codes.hpp"
#include "flash_options.hpp"
#include "interrupt.hpp"

namespace kerno::cli {
namespace {

constexpr long kRepeatGraceNanoseconds = 500'000'000;

// Atomics, not sig_atomic_t: every port's run reads the flag on a thread of its own, and any of
// those threads may take a signal. Lock-free atomics are safe in a handler.
std::atomic<bool> interrupted{false};
std::atomic<long long> first_signal_nanoseconds{0};
// Each slot holds its descriptor plus one, so that the zero it starts with means no port.
std::array<std::atomic<int>, kMostPorts> guarded_fds{};
// Written before the handler is installed and only read afterwards.
std::string last_words_out;
std::string last_words_err;

long long MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void WriteAll(int fd, const std::string& text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, next, left);
    if (n <= 0) {
      return;
    }
    next += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Only calls that are safe in a signal handler: the ioctl is a bare system call. Unsent output
// is dropped so that the close does not wait for a line to drain.
extern "C" void OnInterrupt(int) {
  if (!interrupted.exchange(true)) {
    first_signal_nanoseconds = MonotonicNanoseconds();
    return;
  }
  if (MonotonicNanoseconds() - first_signal_nanoseconds < kRepeatGraceNanoseconds) {
    return;
  }
  for (auto& guarded : guarded_fds) {
    const int fd = guarded.exchange(0) - 1;
    if (fd >= 0) {
      ::tcflush(fd, TCIOFLUSH);
      ::ioctl(fd, TIOCNXCL);
      ::close(fd);
    }
  }
  WriteAll(STDOUT_FILENO, last_words_out);
  WriteAll(STDERR_FILENO, last_words_err);
  ::_exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandler(const std::string& last_out, const std::string& last_err) {
  last_words_out = last_out;
  last_words_err = last_err;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // A signal must not fail the writing of the result; the run's waits poll in short slices and
  // see the flag all the same.
  action.sa_flags = SA_RESTART;
  ::sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::sigaddset(&action.sa_mask, signal);
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::sigaction(signal, &action, nullptr);
  }
}

bool Interrupted() { return interrupted; }

void GuardPort(std::size_t slot, PortHandleType handle) { guarded_fds.at(slot) = static_cast<int>(handle) + 1; }

}  // namespace kerno::cli
