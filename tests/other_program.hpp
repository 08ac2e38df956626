#pragma once

// Another program on the same machine that takes a serial port: what the exclusive open must
// keep out, and the proof that a port was released.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "exec_program.hpp"

#include "serial/channel/serial_channel.hpp"

namespace kerno::testing {

class OtherProgram {
 public:
  OtherProgram() = default;
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // Opens the port and holds it until this object goes; false when the port cannot be had.
  bool Takes(const std::string& port) { return channel_.Open(port) == errNone; }

 private:
  SerialChannel channel_;
};

// Another process that has the port open with no lock, as a plain reader (cat) does; with
// `exclusive_flag` it sets the terminal's exclusive flag as well. `program` is what it runs as,
// a path that leads to cat.
class ReaderProcess {
 public:
  ReaderProcess(const std::string& port, const std::string& program, bool exclusive_flag = false) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(port.c_str(), O_RDONLY | O_NOCTTY);
      if (exclusive_flag) {
        ::ioctl(fd, TIOCEXCL);
      }
      ::dup2(fd, STDIN_FILENO);
      std::freopen("/dev/null", "w", stdout);
      ExecProgram({program});
    }
    // Ready once it runs cat with the port open.
    const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::error_code ec;
    while (std::filesystem::read_symlink(exe, ec).filename() != "cat" && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~ReaderProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ReaderProcess(const ReaderProcess&) = delete;
  ReaderProcess& operator=(const ReaderProcess&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// True when nobody holds the port and no holder left a mark on it: neither the lock nor the
// terminal's exclusive flag, which an open as root passes and the channel takes over once the
// lock is free.
inline bool PortIsFree(const std::string& port) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  int exclusive = 1;
  const bool free = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// What a holder that was killed leaves behind while the terminal stays open elsewhere: the
// exclusive flag without a lock.
inline void LeaveStaleExclusiveFlag(const std::string& port) {
  const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::ioctl(fd, TIOCEXCL);
    ::close(fd);
  }
}

}  // namespace kerno::testing
