// The rate at which this machine's pseudo-terminal takes plain 64-byte writes, with the simulated
// device draining the other side: the ceiling for the upload's streaming phase.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "serial/serial_channel.hpp"
#include "simulated_device.hpp"

int main(int argc, char** argv) {
  const std::uint32_t total = argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 4U << 20;
  kerno::sim::DeviceBehaviour silent;
  silent.answer_announce = false;  // it only drains: nothing it sends can disturb the writes
  kerno::sim::SimulatedDevice device(silent);
  device.Start();

  kerno::PortHandleType handle = kerno::kNoPort;
  std::int32_t error = kerno::errNone;
  kerno::SerialChannel channel(handle, error);
  if (channel.Open(device.PortName()) != kerno::errNone) {
    std::fprintf(stderr, "pty_write_rate: cannot open %s: %s\n", device.PortName().c_str(),
                 channel.OpenFailure().c_str());
    return 2;
  }
  const std::vector<std::uint8_t> chunk(64, 0xA5);
  const auto started = std::chrono::steady_clock::now();
  for (std::uint32_t sent = 0; sent < total && error == kerno::errNone; sent += 64) {
    channel.Write(chunk.data(), 64);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  channel.Close();
  std::printf("%.0f\n", total / took.count());
  return error == kerno::errNone ? 0 : 2;
}
