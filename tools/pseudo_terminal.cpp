/*
 * Opens a pseudo-terminal pair step by step; each failure closes whatever was opened so far and
 * throws with the name of the failed step. The device keeps the slave open and raw, and sets the
 * master non-blocking.
 */
#include "tools/pseudo_terminal.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/raw_terminal.hpp"

namespace kerno::sim {

PseudoTerminal::PseudoTerminal() {
  const auto fail = [this](const char* step) {
    // The reason is built before Close, since its close calls could change errno.
    const std::string reason = std::string(step) + ": " + std::strerror(errno);
    Close();
    throw std::runtime_error("no pseudo-terminal for the simulated device (" + reason + ")");
  };
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) {
    fail("posix_openpt");
  }
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    fail("unlockpt");
  }
  std::array<char, 128> name{};
  // The name is written into a fixed 128-byte buffer; a longer name makes the call fail.
  if (::ptsname_r(master_, name.data(), name.size()) != 0) {
    fail("ptsname");
  }
  slave_path_ = name.data();
  slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    fail("open slave");
  }
  MakeRaw(slave_);
  const int flags = ::fcntl(master_, F_GETFL);
  if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    fail("fcntl");
  }
}

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Close() {
  // The slave goes first: the master's close then hangs up every other holder of the slave.
  if (slave_ >= 0) {
    ::close(slave_);
    slave_ = -1;
  }
  if (master_ >= 0) {
    ::close(master_);
    master_ = -1;
  }
}

}  // namespace kerno::sim
