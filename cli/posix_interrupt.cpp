#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "exit_codes.hpp"
#include "interrupt.hpp"

namespace kerno::cli {
namespace {

constexpr long kRepeatGraceNanoseconds = 500'000'000;

volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t guarded_fd = -1;
timespec first_signal{};
// Written before the handler is installed and only read afterwards.
std::string last_words_out;
std::string last_words_err;

long NanosecondsSince(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec);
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
  if (interrupted == 0) {
    ::clock_gettime(CLOCK_MONOTONIC, &first_signal);
    interrupted = 1;
    return;
  }
  if (NanosecondsSince(first_signal) < kRepeatGraceNanoseconds) {
    return;
  }
  const int fd = guarded_fd;
  if (fd >= 0) {
    ::tcflush(fd, TCIOFLUSH);
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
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

bool Interrupted() { return interrupted != 0; }

void GuardPort(PortHandleType handle) { guarded_fd = static_cast<int>(handle); }

}  // namespace kerno::cli
