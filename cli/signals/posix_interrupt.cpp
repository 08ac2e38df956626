#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <thread>

#include "cli/outcome/exit_codes.hpp"
#include "cli/outcome/upload_result.hpp"
#include "cli/signals/interrupt.hpp"

namespace kerno::cli {
namespace {

constexpr long kRepeatGraceNanoseconds = 500'000'000;

// Read by every port's run, each on a thread of its own.
std::atomic<bool> interrupted{false};
// Each slot holds its descriptor plus one, so that the zero it starts with means no port. Only
// touched with the ending signal held off.
std::array<int, kMostPorts> guarded_fds{};

sigset_t EndingSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    ::sigaddset(&set, signal);
  }
  return set;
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

// Waits for one of `set`, at most `limit` when given; false when none came.
bool AwaitSignal(const sigset_t& set, const timespec* limit) {
  while (true) {
    if (::sigtimedwait(&set, nullptr, limit) >= 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// The repeats within the grace are swallowed; the half second is counted from the first signal,
// whatever arrives in between.
void SwallowRepeats(const sigset_t& set) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (true) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long spent = static_cast<long long>(now.tv_sec - start.tv_sec) * 1'000'000'000LL +
                            (now.tv_nsec - start.tv_nsec);
    if (spent >= kRepeatGraceNanoseconds) {
      return;
    }
    const timespec left{0, static_cast<long>(kRepeatGraceNanoseconds - spent)};
    if (!AwaitSignal(set, &left)) {
      return;
    }
  }
}

// With every port's open and close held off, no port is half-way between its exclusive flag and
// the guard. Unsent output is dropped so that the close does not wait for a line to drain. The
// hold is never let go: no run opens another port while the program ends.
[[noreturn]] void EndNow(const std::string& last_out, const std::string& last_err) {
  const auto held = HoldOffEndingSignal();
  for (auto& guarded : guarded_fds) {
    const int fd = guarded - 1;
    guarded = 0;
    if (fd >= 0) {
      ::tcflush(fd, TCIOFLUSH);
      ::ioctl(fd, TIOCNXCL);
      ::close(fd);
    }
  }
  WriteAll(STDOUT_FILENO, last_out);
  WriteAll(STDERR_FILENO, last_err);
  ::_exit(kExitInterrupted);
}

// The last words are the thread's own: they outlive whatever the rest of the program destroys
// on its way out.
void TakeSignals(const sigset_t set, const std::string last_out, const std::string last_err) {
  if (!AwaitSignal(set, nullptr)) {
    return;
  }
  interrupted = true;
  SwallowRepeats(set);
  if (AwaitSignal(set, nullptr)) {
    EndNow(last_out, last_err);
  }
}

}  // namespace

void InstallInterruptHandler(const std::string& last_out, const std::string& last_err) {
  // Blocked here, before any other thread starts, so that every thread inherits the mask and the
  // signals reach only the thread that waits for them.
  const sigset_t set = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(TakeSignals, set, last_out, last_err).detach();
}

bool Interrupted() { return interrupted; }

void GuardPort(std::size_t slot, PortHandleType handle) {
  const int previous = guarded_fds.at(slot) - 1;
  guarded_fds.at(slot) = static_cast<int>(handle) + 1;
  // The flag is the one thing that would outlive the process; dropped here, the close that
  // follows may wait for unsent output without an ending signal having to wait for it.
  if (handle == kNoPort && previous >= 0) {
    ::ioctl(previous, TIOCNXCL);
  }
}

}  // namespace kerno::cli
