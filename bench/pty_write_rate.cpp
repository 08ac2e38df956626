// The rate at which a port takes plain 64-byte writes: the ceiling for an upload's streaming
// phase. Run it against a simulated device that only drains (kerno-device-sim --never-answer).
// Usage: kerno-pty-write-rate PORT [BYTES]; prints bytes per second.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "serial/channel/serial_channel.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kerno-pty-write-rate PORT [BYTES]\n");
    return 64;
  }
  const std::uint32_t total = argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 4U << 20;
  kerno::SerialChannel channel;
  if (channel.Open(argv[1]) != kerno::errNone) {
    std::fprintf(stderr, "kerno-pty-write-rate: cannot open %s: %s\n", argv[1], channel.OpenFailure().c_str());
    return 2;
  }
  const std::vector<std::uint8_t> chunk(64, 0xA5);
  const auto started = std::chrono::steady_clock::now();
  // The port's writes take what has room; a write that takes nothing waits for room, as the
  // run does.
  for (std::uint32_t sent = 0; sent < total && channel.Error() == kerno::errNone;) {
    const std::uint32_t taken = channel.Write(chunk.data(), std::min<std::uint32_t>(64, total - sent));
    sent += taken;
    if (taken == 0) {
      channel.WaitForLine(true, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%.0f\n", total / took.count());
  return channel.Error() == kerno::errNone ? 0 : 2;
}
