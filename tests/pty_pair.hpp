#pragma once

// A pseudo-terminal whose far end the test plays by hand: a real serial line without hardware.

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/pseudo_terminal.hpp"

namespace kerno::testing {

class PtyPair {
 public:
  const std::string& SlavePath() const { return pty_.slave_path(); }

  void Send(const std::vector<std::uint8_t>& bytes) const {
    if (::write(pty_.master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      throw std::runtime_error("write to the pseudo-terminal failed");
    }
  }

  // Everything that arrives within `limit`, up to `count` bytes.
  std::vector<std::uint8_t> Receive(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(2)) const {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd entry{pty_.master(), POLLIN, 0};
      if (::poll(&entry, 1, 10) > 0) {
        std::uint8_t buffer[512];
        const ssize_t n = ::read(pty_.master(), buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) {
          break;
        }
        got.insert(got.end(), buffer, buffer + n);
      }
    }
    return got;
  }

  // The device end goes away, as when an adapter is unplugged.
  void HangUp() { pty_.Close(); }

 private:
  sim::PseudoTerminal pty_;
};

}  // namespace kerno::testing
