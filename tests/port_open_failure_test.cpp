// Why a port cannot be opened, as seen from a second process: a program that holds the port, and
// a user without the right to open it.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "other_user.hpp"
#include "pty_pair.hpp"
#include "serial/open/posix_open_failure.hpp"
#include "serial/channel/serial_channel.hpp"

namespace kerno {
namespace {

using testing::PtyPair;

// A process of its own that runs `work` and reports through a pipe.
class Child {
 public:
  // The child closes the read end, runs `work` with the write end, then leaves through _exit, so
  // it never returns into the test framework or runs the parent's exit handlers. The parent closes
  // the write end so that Output sees end of file once the child's end closes.
  template <typename Work>
  explicit Child(Work work) {
    int ends[2];
    if (::pipe(ends) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ends[0]);
      work(ends[1]);
      ::_exit(0);
    }
    ::close(ends[1]);
    from_child_ = ends[0];
  }
  // SIGKILL also ends a child parked in pause(), and waitpid reaps it so no zombie remains.
  ~Child() {
    ::close(from_child_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  // Everything the child writes until it closes its end.
  std::string Output() const {
    std::string text;
    char buffer[256];
    // Stops when read returns 0, which means every write end is closed (the child has exited or
    // closed it), or when read returns an error.
    for (ssize_t n; (n = ::read(from_child_, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  // The first byte the child writes: it is ready.
  bool Ready() const {
    char byte = 0;
    // Blocks until a byte arrives; false when the child closes its end without sending one.
    return ::read(from_child_, &byte, 1) == 1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int from_child_ = -1;
};

void Say(int fd, const std::string& text) { [[maybe_unused]] const auto n = ::write(fd, text.data(), text.size()); }

struct Link {
  SerialChannel channel;
};

TEST(PortOpenFailure, HolderIsNamedWithItsPidAndAModemManagerGetsAHint) {
  for (const std::string program : {"term-session", "ModemManager"}) {
    SCOPED_TRACE(program);
    PtyPair pty;
    Child holder([&](int report) {
      ::prctl(PR_SET_NAME, program.c_str());
      Link link;
      // The holder sends "+" only once it holds the port, then pause() keeps the port open until
      // the destructor kills the process.
      if (link.channel.Open(pty.SlavePath()) == errNone) {
        Say(report, "+");
        ::pause();
      }
    });
    ASSERT_TRUE(holder.Ready());

    Link link;
    EXPECT_EQ(link.channel.Open(pty.SlavePath()), errOpen);

    const PortOpenFailure& failure = link.channel.OpenFailureDetails();
    EXPECT_EQ(failure.cause, OpenFailureCause::Busy);
    EXPECT_EQ(failure.holder_name, program);
    EXPECT_EQ(failure.holder_pid, holder.pid());
    EXPECT_NE(failure.text.find("in use by another program: " + program + " (pid " + std::to_string(holder.pid()) +
                                ")"),
              std::string::npos)
        << failure.text;
    // Only a holder named ModemManager brings the modem manager hint into the text.
    EXPECT_EQ(failure.text.find("modem manager") != std::string::npos, program == "ModemManager") << failure.text;
  }
}

TEST(PortOpenFailure, PermissionDeniedNamesTheGroupAndHowToJoinIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to hand the port to another user";
  }
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) {
    GTEST_SKIP() << "no dialout group on this machine";
  }
  const struct {
    mode_t mode;
    const char* group;
    const char* text;
  } cases[] = {
      {0660, "dialout",
       "permission denied: the port belongs to group 'dialout'; add your user to it "
       "(sudo usermod -aG dialout $USER) and log in again"},
      {0600, "", "permission denied: only the port's owner may open it (see ls -l on the port)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    PtyPair pty;
    // The port belongs to root with group dialout, so the mode alone decides: with 0660 a member
    // of dialout may open it, and with 0600 only root may.
    ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), c.mode), 0);
    // A user in no group at all, as a fresh account outside dialout.
    Child user([&](int report) {
      if (!testing::BecomeNobody()) {
        Say(report, std::string("cannot become nobody: ") + std::strerror(errno));
        return;
      }
      Link link;
      link.channel.Open(pty.SlavePath());
      const PortOpenFailure& failure = link.channel.OpenFailureDetails();
      // Cause, group and text go out as one line separated by "|", so a single expectation in the
      // parent checks all three. With 0600 the group part stays empty.
      Say(report, std::to_string(static_cast<int>(failure.cause)) + "|" + failure.group + "|" + failure.text);
    });

    EXPECT_EQ(user.Output(),
              std::to_string(static_cast<int>(OpenFailureCause::PermissionDenied)) + "|" + c.group + "|" + c.text);
  }
}

}  // namespace
}  // namespace kerno
