#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <numeric>
#include <thread>

#include "other_program.hpp"
#include "pty_pair.hpp"
#include "serial/channel/serial_channel.hpp"

namespace kerno {
namespace {

using namespace std::chrono_literals;
using testing::PtyPair;

struct Link {
  SerialChannel channel;
};

std::vector<std::uint8_t> EveryByteValue() {
  std::vector<std::uint8_t> bytes(256);
  std::iota(bytes.begin(), bytes.end(), 0);
  return bytes;
}

void AwaitPending(SerialChannel& channel, std::uint32_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (channel.BytesPending() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
}

class SerialChannelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(link.channel.Open(pty.SlavePath()), errNone) << link.channel.OpenFailure(); }
  void TearDown() override { link.channel.Close(); }

  PtyPair pty;
  Link link;
};

TEST_F(SerialChannelTest, EveryByteValuePassesUnchangedBothWays) {
  const auto bytes = EveryByteValue();
  pty.Send(bytes);
  AwaitPending(link.channel, 256);
  ASSERT_EQ(link.channel.BytesPending(), 256U);
  std::vector<std::uint8_t> received(256);
  EXPECT_EQ(link.channel.Read(received.data(), 256), 256U);
  EXPECT_EQ(received, bytes);

  EXPECT_EQ(link.channel.Write(bytes.data(), 256), 256U);
  EXPECT_EQ(pty.Receive(256), bytes);
  EXPECT_EQ(link.channel.Error(), errNone);
}

TEST_F(SerialChannelTest, PendingCountGrowsWithInputAndShrinksWithReads) {
  EXPECT_EQ(link.channel.BytesPending(), 0U);
  pty.Send({1, 2, 3, 4, 5});
  AwaitPending(link.channel, 5);
  EXPECT_EQ(link.channel.BytesPending(), 5U);
  std::uint8_t byte = 0;
  link.channel.Read(&byte, 1);
  EXPECT_EQ(byte, 1);
  EXPECT_EQ(link.channel.BytesPending(), 4U);
}

// The stream's look before a chunk: the count when input waits, 0 and a write that goes out
// when none does, the query's failure when the line has dropped. A pseudo-terminal's far end
// reads at its own pace: it always has room.
TEST_F(SerialChannelTest, LookBeforeChunkCountsInputAndLetsTheChunkOut) {
  EXPECT_EQ(link.channel.LookBeforeChunk().pending, 0U);
  EXPECT_TRUE(link.channel.LookBeforeChunk().room);
  const std::vector<std::uint8_t> chunk(64, 0xA5);
  EXPECT_EQ(link.channel.Write(chunk.data(), 64), 64U);
  EXPECT_EQ(pty.Receive(64), chunk);

  pty.Send({0x13, 0x11});
  AwaitPending(link.channel, 2);
  EXPECT_EQ(link.channel.LookBeforeChunk().pending, 2U);
  EXPECT_EQ(link.channel.Error(), errNone);

  pty.HangUp();
  link.channel.LookBeforeChunk();
  EXPECT_NE(link.channel.Error(), errNone);
}

TEST(SerialChannelOpen, InputSentBeforeTheOpenIsDiscarded) {
  PtyPair pty;
  Link link;
  pty.Send({0x11, 0x13, 0x42});
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(link.channel.Open(pty.SlavePath()), errNone);
  EXPECT_EQ(link.channel.BytesPending(), 0U);
  pty.Send({0x07});
  AwaitPending(link.channel, 1);
  std::uint8_t byte = 0;
  link.channel.Read(&byte, 1);
  EXPECT_EQ(byte, 0x07);
}

TEST_F(SerialChannelTest, SecondOpenerIsRefusedUntilThePortIsReleased) {
  Link second;
  EXPECT_EQ(second.channel.Open(pty.SlavePath()), errOpen);
  EXPECT_EQ(second.channel.Handle(), kNoPort);
  EXPECT_NE(second.channel.OpenFailure().find("in use"), std::string::npos);

  link.channel.Close();
  EXPECT_EQ(second.channel.Open(pty.SlavePath()), errNone);
  second.channel.Close();
}

TEST(SerialChannelOpen, OnlyTerminalDevicesOpen) {
  const auto dir = std::filesystem::temp_directory_path() / ("kerno-channel-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "firmware.bin";
  std::ofstream(file) << "not a port";

  const struct {
    std::string name;
    OpenFailureCause cause;
  } cases[] = {
      {"", OpenFailureCause::Missing},
      {(dir / "missing").string(), OpenFailureCause::Missing},
      {"no-such-port-name", OpenFailureCause::Missing},
      {dir.string(), OpenFailureCause::NotSerial},
      {file.string(), OpenFailureCause::NotSerial},
      {"/dev/null", OpenFailureCause::NotSerial},
      // Terminals, but no serial line: the multiplexer, and an alias of the console.
      {"/dev/ptmx", OpenFailureCause::NotSerial},
      {"/dev/tty", OpenFailureCause::NotSerial},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link link;
    link.channel.SetError(errClosing);
    EXPECT_EQ(link.channel.Open(c.name), errOpen);
    EXPECT_EQ(link.channel.Error(), errOpen);
    EXPECT_EQ(link.channel.Handle(), kNoPort);
    EXPECT_EQ(link.channel.OpenFailureDetails().cause, c.cause);
    EXPECT_FALSE(link.channel.OpenFailure().empty());
  }
  std::ifstream check(file);
  std::string content;
  std::getline(check, content);
  EXPECT_EQ(content, "not a port");
  std::filesystem::remove_all(dir);
}

TEST(SerialChannelCodes, OpenResetsTheCodeAndSuccessNeverClearsIt) {
  PtyPair pty;
  Link link;
  link.channel.SetError(errIncomplete);
  ASSERT_EQ(link.channel.Open(pty.SlavePath()), errNone);
  EXPECT_EQ(link.channel.Error(), errNone);

  link.channel.SetError(errWrite);
  const std::uint8_t byte = 0x55;
  EXPECT_EQ(link.channel.Write(&byte, 1), 1U);
  link.channel.BytesPending();
  EXPECT_EQ(link.channel.Error(), errWrite);
  link.channel.Close();
}

// With no port every byte operation fails at once with its own code; a stop recorded before
// (errClosing) stays, so the cause of a run's end is never hidden by what fails after it.
TEST(SerialChannelCodes, OperationsWithoutAPortFailAtOnceAndKeepTheFirstCode) {
  const std::uint8_t out = 0x11;
  std::uint8_t in = 0;
  struct Case {
    const char* name;
    std::function<std::uint32_t(SerialChannel&)> call;
    LinkStatus code;
  };
  const Case cases[] = {
      {"pending", [&](SerialChannel& c) { return c.BytesPending(); }, errStatus},
      {"write", [&](SerialChannel& c) { return c.Write(&out, 1); }, errWrite},
      {"read", [&](SerialChannel& c) { return c.Read(&in, 1); }, errNoData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Link fresh;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(fresh.channel), 0U);
    EXPECT_EQ(fresh.channel.Error(), c.code);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);

    Link stopped;
    stopped.channel.SetError(errClosing);
    EXPECT_EQ(c.call(stopped.channel), 0U);
    EXPECT_EQ(stopped.channel.Error(), errClosing);
  }
}

// Reads take what has arrived and never wait: another reader of the line (cat on the port) can
// take a byte between the count and the read, and the read must then find nothing, not wait for
// a byte that may never come.
TEST(SerialChannelRead, ByteTakenByAnotherReaderIsNoInputAndNoWait) {
  PtyPair pty;
  const int other_reader = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(other_reader, 0);
  SerialChannel channel;
  ASSERT_EQ(channel.Open(pty.SlavePath()), errNone) << channel.OpenFailure();
  pty.Send({0x13});
  AwaitPending(channel, 1);
  ASSERT_EQ(channel.BytesPending(), 1U);
  std::uint8_t taken = 0;
  ASSERT_EQ(::read(other_reader, &taken, 1), 1);

  std::uint8_t byte = 0;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(channel.Read(&byte, 1), 0U);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms) << "the read waited";
  EXPECT_EQ(channel.Error(), errNone) << LinkStatusName(channel.Error());
  ::close(other_reader);
}

TEST_F(SerialChannelTest, ReadTakesWhatHasArrived) {
  pty.Send({1, 2});
  AwaitPending(link.channel, 2);
  std::uint8_t bytes[4] = {};
  EXPECT_EQ(link.channel.Read(bytes, 4), 2U);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(link.channel.Error(), errNone);
}

// A device that stops reading fills the output queue: the write takes what fits and then
// nothing, at once and without a failure; the caller decides how long that may go on.
TEST_F(SerialChannelTest, WriteToAFullQueueTakesWhatFitsWithoutWaiting) {
  const std::vector<std::uint8_t> chunk(4096, 0x5A);
  std::uint64_t taken = 0;
  std::uint32_t last = 1;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 1024 && last != 0; ++i) {
    last = link.channel.Write(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    taken += last;
  }
  EXPECT_EQ(last, 0U) << "the queue never filled";
  EXPECT_GT(taken, 0U);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms) << "a write waited for room";
  EXPECT_EQ(link.channel.Error(), errNone) << LinkStatusName(link.channel.Error());
}

TEST_F(SerialChannelTest, HangUpFailsEveryOperationPromptly) {
  pty.HangUp();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(link.channel.BytesPending(), 0U);
  EXPECT_EQ(link.channel.Error(), errStatus);
  const std::uint8_t out[64] = {};
  EXPECT_LT(link.channel.Write(out, sizeof out), 64U);
  std::uint8_t in = 0;
  EXPECT_EQ(link.channel.Read(&in, 1), 0U);
  EXPECT_EQ(link.channel.Error(), errStatus) << "the first failure decides";
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(SerialChannelOpen, PortIsReleasedWhenTheChannelGoesOutOfScope) {
  PtyPair pty;
  {
    SerialChannel channel;
    ASSERT_EQ(channel.Open(pty.SlavePath()), errNone);
    EXPECT_FALSE(testing::PortIsFree(pty.SlavePath()));
  }
  EXPECT_TRUE(testing::PortIsFree(pty.SlavePath()));
}

// A second Close releases nothing: the descriptor the port had may belong to another file by then.
TEST_F(SerialChannelTest, CloseReleasesThePortOnce) {
  const int had = static_cast<int>(link.channel.Handle());
  link.channel.Close();
  EXPECT_TRUE(testing::PortIsFree(pty.SlavePath()));
  // Another file takes the number the port had.
  const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::dup2(other, had), had);
  link.channel.Close();
  EXPECT_NE(::fcntl(had, F_GETFD), -1) << "the second Close closed another file";
  ::close(had);
  if (other != had) {
    ::close(other);
  }
}

}  // namespace
}  // namespace kerno
