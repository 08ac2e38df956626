#pragma once

// The last step of a forked child that becomes one of the programs under test.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kerno::testing {

// Whether a forked child became its program, for the parent to tell a program that never started
// from one that ended with 127 itself. The child writes why it could not; a started program
// closes the pipe unwritten (close-on-exec).
class StartCheck {
 public:
  StartCheck() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) {
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
  }
  ~StartCheck() {
    for (const int fd : ends_) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  StartCheck(const StartCheck&) = delete;
  StartCheck& operator=(const StartCheck&) = delete;

  // In the child: says why the program does not start and ends the child with 127.
  [[noreturn]] void Fail(const std::string& why) const {
    [[maybe_unused]] const auto n = ::write(ends_[1], why.data(), why.size());
    ::_exit(127);
  }

  // In the parent, after the fork: empty once the child runs its program, else why it does not.
  std::string Outcome(std::chrono::seconds limit = std::chrono::seconds(30)) {
    ::close(ends_[1]);
    ends_[1] = -1;
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      pollfd ready{ends_[0], POLLIN, 0};
      const int polled = left.count() > 0 ? ::poll(&ready, 1, static_cast<int>(left.count())) : 0;
      if (polled < 0 && errno == EINTR) {
        continue;
      }
      if (polled == 0) {
        return said + "(the child neither started its program nor gave up within " + std::to_string(limit.count()) +
               " s)";
      }
      char buffer[256];
      const ssize_t n = ::read(ends_[0], buffer, sizeof buffer);
      if (n <= 0) {
        return said;
      }
      said.append(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  int ends_[2] = {-1, -1};
};

// Runs `arguments[0]` with the arguments in place of this process; exit code 127 when it cannot,
// said through `check` when there is one.
[[noreturn]] inline void ExecProgram(std::vector<std::string> arguments, const StartCheck* check = nullptr) {
  std::vector<char*> argv;
  for (auto& a : arguments) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  if (check != nullptr) {
    check->Fail("cannot start " + arguments[0] + ": " + std::strerror(errno));
  }
  ::_exit(127);
}

}  // namespace kerno::testing
