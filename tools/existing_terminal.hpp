#pragma once

#include <string>

namespace kerno::sim {

// The device's end of a line that exists already, such as the serial port of a USB gadget: the
// host opens the other end, which the kernel made. Raw from the open on, non-blocking.
class ExistingTerminal {
 public:
  // Throws std::runtime_error when the terminal does not open.
  explicit ExistingTerminal(const std::string& path);
  ~ExistingTerminal();
  ExistingTerminal(const ExistingTerminal&) = delete;
  ExistingTerminal& operator=(const ExistingTerminal&) = delete;

  // -1 once closed.
  int fd() const { return fd_; }
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace kerno::sim
