/*
 * Opens a terminal that already exists for the device, non-blocking and raw, and owns its
 * descriptor until Close or destruction.
 */
#include "tools/existing_terminal.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tools/raw_terminal.hpp"

namespace kerno::sim {

ExistingTerminal::ExistingTerminal(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 || !::isatty(fd_)) {
    // The reason is taken before Close, whose close call could change errno.
    const std::string reason = fd_ < 0 ? std::strerror(errno) : "not a terminal";
    Close();
    throw std::runtime_error("cannot serve on " + path + " (" + reason + ")");
  }
  MakeRaw(fd_);
}

ExistingTerminal::~ExistingTerminal() { Close(); }

void ExistingTerminal::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace kerno::sim
