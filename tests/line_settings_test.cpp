/*
 * Tests posix::ConfigureLine, which applies the port's line settings to an open descriptor and
 * fills a PortOpenFailure when it cannot. Descriptors that are not terminals must fail with cause
 * SettingsRefused, an errno text and the matching user-facing message. A pseudo-terminal must end
 * up with 115200 baud, 8 data bits, no parity, one stop bit, no flow control and raw input.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "pty_pair.hpp"
#include "serial/channel/posix_line_settings.hpp"
#include "ui/port_failure_text.hpp"

namespace kerno {
namespace {

// Owns one descriptor and closes it when the scope ends, so an ASSERT that returns early leaks
// nothing. A negative value from a failed open is held but not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

TEST(LineSettings, ADriverThatRefusesThemFailsTheOpenWithTheCause) {
  const auto file = std::filesystem::temp_directory_path() / ("kerno-line-" + std::to_string(::getpid()));
  std::ofstream(file) << "not a line";
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe_ends), 0);
  Descriptor pipe_in(pipe_ends[0]);
  Descriptor pipe_out(pipe_ends[1]);
  Descriptor regular(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  Descriptor null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));

  const struct {
    const char* what;
    int fd;
  } cases[] = {{"pipe", pipe_in.get()}, {"regular file", regular.get()}, {"/dev/null", null_device.get()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.fd, 0);
    PortOpenFailure failure;
    EXPECT_FALSE(posix::ConfigureLine(c.fd, failure));
    EXPECT_EQ(failure.cause, OpenFailureCause::SettingsRefused);
    // Terminal attribute calls on a descriptor that is not a terminal fail with ENOTTY, so all
    // three cases expect the same text.
    EXPECT_EQ(failure.text, std::string("the driver refused the line settings: ") + std::strerror(ENOTTY));
    EXPECT_EQ(PortOpenFailureText(failure), "Ошибка порта (1)\nДрайвер порта не принял настройки линии (115200 8N1)");
  }
  std::filesystem::remove(file);
}

TEST(LineSettings, APseudoTerminalTakesTheTransferFrame) {
  testing::PtyPair pty;
  // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
  Descriptor slave(::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(slave.get(), 0);
  PortOpenFailure failure;
  ASSERT_TRUE(posix::ConfigureLine(slave.get(), failure)) << failure.text;
  EXPECT_EQ(failure.cause, OpenFailureCause::None);

  termios kept{};
  ASSERT_EQ(::tcgetattr(slave.get(), &kept), 0);
  EXPECT_EQ(::cfgetospeed(&kept), static_cast<speed_t>(B115200));
  EXPECT_EQ(::cfgetispeed(&kept), static_cast<speed_t>(B115200));
  // The mask keeps only the size, parity, stop-bit and hardware-flow bits. Equality with CS8 alone
  // therefore means 8N1 without RTS/CTS.
  EXPECT_EQ(kept.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(kept.c_iflag & (IXON | IXOFF | IXANY), 0u);
  EXPECT_EQ(kept.c_lflag & (ICANON | ECHO), 0u);
}

}  // namespace
}  // namespace kerno
