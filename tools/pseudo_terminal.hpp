#pragma once

#include <string>

namespace kerno::sim {

// The device's end of a pseudo-terminal pair. The slave, which the host opens by name, is raw
// from the start and held open by the device as well, so the master never reads EIO when a host
// closes its side between uploads. Closing the pair is what the host sees as a hang-up.
class PseudoTerminal {
 public:
  // Opens the pair; throws std::runtime_error when the system has none to give.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // Non-blocking; -1 once closed.
  int master() const { return master_; }
  const std::string& slave_path() const { return slave_path_; }

  // Closes both descriptors once; every later use of the slave by a host fails.
  void Close();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace kerno::sim
