// kerno-channel-probe.exe: the Windows channel on its own, for the wine tests, which play the
// device on the far side of the port.
//
//   kerno-channel-probe.exe COMn
//
// Opens the port, writes the 256 byte values 0x00 to 0xFF in one write, then waits until 256
// bytes are pending, reads them in one read and prints what it saw:
//
//   wrote 256
//   pending 256
//   read 00 01 02 ... FF
//   status errNone
//
// Exit code 0 when every step worked, 1 otherwise, 2 when the port does not open.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "serial/channel/serial_channel.hpp"

namespace {

constexpr std::uint32_t kValues = 256;
constexpr auto kReplyWait = std::chrono::seconds(10);

}  // namespace

int main(int argc, char** argv) {
  using namespace kerno;
  if (argc != 2) {
    std::fprintf(stderr, "usage: kerno-channel-probe COMn\n");
    return 64;
  }
  SerialChannel channel;
  if (channel.Open(argv[1]) != errNone) {
    std::printf("open failed: %s\n", channel.OpenFailure().c_str());
    return 2;
  }

  std::vector<std::uint8_t> out(kValues);
  for (std::uint32_t i = 0; i < kValues; ++i) {
    out[i] = static_cast<std::uint8_t>(i);
  }
  std::printf("wrote %u\n", static_cast<unsigned>(channel.Write(out.data(), kValues)));
  std::fflush(stdout);

  // The far side answers only after it has taken all 256 bytes; a read is made only once the
  // whole answer is pending, so it cannot wait forever on a line without time-outs.
  const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
  std::uint32_t pending = 0;
  while ((pending = channel.BytesPending()) < kValues && channel.Error() == errNone &&
         std::chrono::steady_clock::now() < deadline) {
    channel.WaitForLine(false, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  }
  std::printf("pending %u\n", static_cast<unsigned>(pending));

  std::vector<std::uint8_t> in(kValues);
  std::uint32_t got = 0;
  if (pending >= kValues) {
    got = channel.Read(in.data(), kValues);
  }
  std::string hex;
  for (std::uint32_t i = 0; i < got; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", in[i]);
    if (i != 0) {
      hex += ' ';
    }
    hex += digits;
  }
  std::printf("read %s\n", hex.c_str());
  std::printf("status %s\n", LinkStatusName(channel.Error()));
  return got == kValues && channel.Error() == errNone ? 0 : 1;
}
