// The Win32 channel on its own under wine: kerno-channel-probe.exe talks to a pseudo-terminal
// whose master side this test plays.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <numeric>

#include "pty_pair.hpp"
#include "wine_session.hpp"

namespace kerno {
namespace {

using namespace std::chrono_literals;
using wine_test::RunResult;
using wine_test::WineSession;

std::vector<std::uint8_t> EveryByteValue() {
  std::vector<std::uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (const auto byte : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte);
    if (!text.empty()) {
      text += ' ';
    }
    text += digits;
  }
  return text;
}

// Leaves the line as a terminal session that used XON/XOFF would: output stopped by an incoming
// XOFF, input answered with XON/XOFF, cooked lines, echo, CR/LF translation both ways.
void LeaveLineCooked(const std::string& slave_path) {
  const int fd = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  settings.c_iflag |= IXON | IXOFF | ICRNL;
  settings.c_oflag |= OPOST | ONLCR;
  settings.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
  ::close(fd);
}

// Every value both ways, 0x11 and 0x13 among them, nothing added, nothing from before the open.
TEST(WineChannel, EveryByteValuePassesBothWaysUnchanged) {
  WineSession& wine = WineSession::Instance();
  testing::PtyPair line;
  LeaveLineCooked(line.SlavePath());
  // Sent before the port is opened: the open discards it. The line echoes it back at once.
  line.Send({'o', 'l', 'd'});
  line.Receive(64, 200ms);
  wine.LinkPort(7, line.SlavePath());

  const pid_t probe = wine.Start(KERNO_CHANNEL_PROBE_EXE, {"COM7"}, "channel-probe");
  const auto values = EveryByteValue();
  EXPECT_EQ(line.Receive(256, 30s), values);
  line.Send(values);
  EXPECT_TRUE(line.Receive(1, 300ms).empty()) << "the line echoed the input back";
  const RunResult r = wine.Finish(probe, "channel-probe");
  wine.UnlinkPort(7);

  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "wrote 256\npending 256\nread " + Hex(values) + "\nstatus errNone\n");
}

// A COM name that leads to no serial line (here the null device) opens, but its driver takes no
// line settings: the open fails with that cause, as it does on POSIX.
TEST(WineChannel, DriverThatRefusesTheLineSettingsFailsTheOpen) {
  WineSession& wine = WineSession::Instance();
  wine.LinkPort(8, "/dev/null");
  const RunResult r = wine.Run(KERNO_CHANNEL_PROBE_EXE, {"COM8"}, "channel-probe-refused");
  wine.UnlinkPort(8);

  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("open failed: the driver refused the line settings: ", 0), 0U) << r.out;
}

}  // namespace
}  // namespace kerno
