// Whole uploads over a pseudo-terminal against the simulated device, through the uploader's
// front end: the edge cases of a run, as a table.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>

#include "cli/run/console_front_end.hpp"
#include "core_wait.hpp"
#include "pty_pair.hpp"
#include "image/crc32.hpp"
#include "protocol/announce_schedule.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_format.hpp"
#include "tools/simulated_device.hpp"

namespace kerno {
namespace {

using namespace std::chrono_literals;
using sim::DeviceBehaviour;

// Counts what the run tells its front end, and passes everything on to the real one.
class RecordingFrontEnd final : public TransferFrontEnd {
 public:
  RecordingFrontEnd(TransferFrontEnd& inner, std::uint32_t& sent) : inner_(inner), sent_(sent) {}
  void ProcessMessages() override {
    const auto now = std::chrono::steady_clock::now();
    const auto queued = testing::TimeQueuedForACore();
    if (last_pump_ != std::chrono::steady_clock::time_point{}) {
      longest_pump_gap = std::max(longest_pump_gap, (now - last_pump_) - (queued - queued_at_last_pump_));
    }
    last_pump_ = now;
    queued_at_last_pump_ = queued;
    inner_.ProcessMessages();
  }
  void Idle(const LineWait& wait) override { inner_.Idle(wait); }
  bool ClockAnnounces(AnnounceSchedule* schedule) override {
    timer_on_ = schedule != nullptr;
    return inner_.ClockAnnounces(schedule);
  }
  void DeviceAnswered() override {
    ++answers;
    inner_.DeviceAnswered();
  }
  void StepProgress(std::uint32_t sent, std::uint32_t size) override {
    announcing_while_streaming = announcing_while_streaming || timer_on_;
    sent_ = sent;
    inner_.StepProgress(sent, size);
  }
  void ShowVerdict(const Verdict& verdict) override {
    timer_on_at_verdict = timer_on_;
    ++verdicts;
    inner_.ShowVerdict(verdict);
  }

  int answers = 0;
  int verdicts = 0;
  bool timer_on_at_verdict = true;
  bool announcing_while_streaming = false;
  // The longest the run kept its front end from its turn, waiting of its own accord: a window
  // would not answer that long.
  std::chrono::steady_clock::duration longest_pump_gap{};

 private:
  std::chrono::steady_clock::time_point last_pump_{};
  std::chrono::nanoseconds queued_at_last_pump_{};
  TransferFrontEnd& inner_;
  std::uint32_t& sent_;
  bool timer_on_ = false;
};

std::vector<std::uint8_t> Pattern(std::uint32_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t state = 0x12345678U;
  for (auto& byte : bytes) {
    state = state * 1664525U + 1013904223U;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

struct Upload {
  Verdict verdict;
  LinkStatus port_error = errNone;
  sim::DeviceLog device;
  int answers = 0;
  int verdicts = 0;
  bool timer_on_at_verdict = true;
  bool announcing_while_streaming = false;
  bool stopped = false;
  std::chrono::steady_clock::duration longest_pump_gap{};
};

// Plays the user who stops a run: asked at every pump with the time since the start and the
// bytes streamed so far.
using StopWhen = std::function<bool(std::chrono::steady_clock::duration, std::uint32_t)>;

StopWhen Never() {
  return [](auto, auto) { return false; };
}
StopWhen After(std::chrono::milliseconds limit) {
  return [limit](auto elapsed, auto) { return elapsed > limit; };
}
StopWhen OnceStreaming() {
  return [](auto, std::uint32_t sent) { return sent != 0; };
}
StopWhen OnceStreamed(std::uint32_t size) {
  return [size](auto, std::uint32_t sent) { return sent >= size; };
}

// One run from open to close, as the uploader does it.
Upload RunUploadOn(const std::string& port, const std::vector<std::uint8_t>& image, StopWhen stop = Never()) {
  SerialChannel channel;
  EXPECT_EQ(channel.Open(port), errNone) << channel.OpenFailure();

  const auto started = std::chrono::steady_clock::now();
  std::uint32_t streamed = 0;
  cli::ConsoleFrontEnd console(
      channel, static_cast<std::uint32_t>(image.size()),
      [&] { return stop(std::chrono::steady_clock::now() - started, streamed); }, nullptr);
  RecordingFrontEnd recorder(console, streamed);
  const auto size = static_cast<std::uint32_t>(image.size());
  Upload upload;
  upload.verdict = SendFirmware(channel, recorder, image.data(), size, CalcCRC32(image.data(), size)).verdict;
  upload.port_error = channel.Error();
  channel.Close();
  upload.answers = recorder.answers;
  upload.verdicts = recorder.verdicts;
  upload.timer_on_at_verdict = recorder.timer_on_at_verdict;
  upload.announcing_while_streaming = recorder.announcing_while_streaming;
  upload.stopped = console.stopped();
  upload.longest_pump_gap = recorder.longest_pump_gap;
  return upload;
}

Upload RunUpload(sim::SimulatedDevice& device, const std::vector<std::uint8_t>& image, StopWhen stop = Never()) {
  Upload upload = RunUploadOn(device.PortName(), image, std::move(stop));
  upload.device = device.Log();
  return upload;
}

Upload RunUpload(const DeviceBehaviour& behaviour, const std::vector<std::uint8_t>& image, StopWhen stop = Never()) {
  sim::SimulatedDevice device(behaviour);
  device.Start();
  return RunUpload(device, image, std::move(stop));
}

struct Scenario {
  const char* name;
  std::uint32_t size;
  DeviceBehaviour device;
  FailedCheck failed;
  LinkStatus port_error;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

DeviceBehaviour With(void (*change)(DeviceBehaviour&)) {
  DeviceBehaviour behaviour;
  change(behaviour);
  return behaviour;
}

class TransferScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(TransferScenario, EndsWithTheExpectedVerdict) {
  const Scenario& s = GetParam();
  const auto image = Pattern(s.size);
  const Upload upload = RunUpload(s.device, image);

  EXPECT_EQ(upload.verdict.failed, s.failed);
  EXPECT_EQ(upload.port_error, s.port_error) << LinkStatusName(upload.port_error);
  EXPECT_EQ(upload.verdicts, 1);
  EXPECT_FALSE(upload.timer_on_at_verdict) << "the announce timer must stop with the run";
  // The host's word, not the device's count: a frame that crossed the answer on a loaded machine
  // is no fault, and the device keeps it out of the image.
  EXPECT_FALSE(upload.announcing_while_streaming) << "no frame may go into the image stream";
  if (s.port_error == errNone) {
    EXPECT_EQ(upload.verdict.sent, s.size);
  }
  if (s.failed == FailedCheck::None) {
    EXPECT_EQ(upload.verdict.result(), s.size);
    EXPECT_EQ(upload.device.image, image) << "the device must receive the image unchanged";
    EXPECT_EQ(upload.verdict.reported_length, s.size);
    EXPECT_GE(upload.verdict.pauses, 1U);
  } else {
    EXPECT_EQ(upload.verdict.result(), 0U);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransferScenario,
                         ::testing::Values(Scenario{"one_byte", 1, {}, FailedCheck::None, errNone},
                                           Scenario{"one_chunk", 64, {}, FailedCheck::None, errNone},
                                           Scenario{"chunk_and_a_byte", 65, {}, FailedCheck::None, errNone},
                                           Scenario{"bar_overflow_size", 6464, {}, FailedCheck::None, errNone},
                                           Scenario{"hundred_steps", 10000, {}, FailedCheck::None, errNone},
                                           Scenario{"large", 300000, {}, FailedCheck::None, errNone}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    DeviceFaults, TransferScenario,
    ::testing::Values(
        Scenario{"xon_without_xoff", 5000, With([](auto& d) { d.xoff_before_xon = false; }), FailedCheck::None,
                 errNone},
        // Pauses longer than the announce period: no frame may go out during them.
        Scenario{"xon_without_xoff_long_pauses", 5000, With([](auto& d) {
                   d.xoff_before_xon = false;
                   d.pause_length = 300ms;
                 }),
                 FailedCheck::None, errNone},
        Scenario{"never_pauses", 5000, With([](auto& d) { d.pauses = false; }), FailedCheck::Pause, errNone},
        Scenario{"wrong_length", 5000, With([](auto& d) { d.length_error = 1; }), FailedCheck::Length, errNone},
        Scenario{"wrong_crc", 5000, With([](auto& d) { d.crc_error = 0x00000100; }), FailedCheck::Crc, errNone},
        Scenario{"surplus_before_report", 5000, With([](auto& d) { d.surplus_bytes = 9; }), FailedCheck::None, errNone},
        // More than the pseudo-terminal's input buffer holds before the report comes.
        Scenario{"surplus_past_a_full_buffer", 5000, With([](auto& d) { d.surplus_bytes = 4089; }), FailedCheck::None,
                 errNone},
        Scenario{"surplus_of_10_kib", 5000, With([](auto& d) { d.surplus_bytes = 10240; }), FailedCheck::None, errNone},
        Scenario{"slow_report", 5000, With([](auto& d) { d.report_delay = 1000ms; }), FailedCheck::None, errNone},
        Scenario{"missing_report", 5000, With([](auto& d) { d.send_report = false; }), FailedCheck::Length, errNoData},
        // Far larger than what the pseudo-terminal buffers, so the host is still streaming. The
        // hang-up comes during the pause before it, so the pending-count query is what fails.
        Scenario{"hang_up_midway", 400000, With([](auto& d) { d.hang_up_after = 20000; }), FailedCheck::Length,
                 errStatus}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Transfer, ImageMadeOfXonAndXoffBytesPassesUnchanged) {
  std::vector<std::uint8_t> image;
  for (int i = 0; i < 3000; ++i) {
    image.push_back(i % 3 == 0 ? 0x11 : 0x13);
  }
  const Upload upload = RunUpload({}, image);
  EXPECT_TRUE(upload.verdict.checks_passed());
  EXPECT_EQ(upload.device.image, image);
}

TEST(Transfer, EmptyImageFailsAtOnceWithoutAnnouncingAnything) {
  const auto started = std::chrono::steady_clock::now();
  const Upload upload = RunUpload({}, {});
  EXPECT_EQ(upload.verdict.failed, FailedCheck::Pause);
  EXPECT_EQ(upload.verdict.sent, 0U);
  EXPECT_EQ(upload.verdict.reported_crc, 0U);
  EXPECT_EQ(upload.port_error, errNone);
  EXPECT_EQ(upload.device.announce_frames, 0U);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// Every pause ends with an XON and the run goes on. The image is far larger than what the
// pseudo-terminal buffers, so the host is still streaming when the device's pauses arrive.
TEST(Transfer, ManyPausesEachResumedByXon) {
  DeviceBehaviour behaviour;
  behaviour.pause_every = 512;
  const Upload upload = RunUpload(behaviour, Pattern(400000));
  EXPECT_TRUE(upload.verdict.checks_passed());
  EXPECT_GE(upload.verdict.pauses, 10U);
  EXPECT_EQ(upload.answers, static_cast<int>(upload.verdict.pauses) + 1);
}

// A device that never answers receives the image's announce frame every 100 ms, and nothing
// else, until the user stops the run. The period is the median gap between the frames as the
// device reads them: a loaded machine wakes either side late now and then, which moves single
// gaps but not the median, while a run that announced at another period moves it far.
// A device whose answer already waits in the host's input would read a frame sent now after
// that answer, and take it for the image's first bytes: no frame goes out before the answer is
// read.
TEST(Transfer, NoAnnounceFrameGoesOutWhileTheDevicesAnswerWaits) {
  testing::PtyPair pty;
  SerialChannel channel;
  ASSERT_EQ(channel.Open(pty.SlavePath()), errNone);
  AnnounceSchedule schedule(channel, 1000, nullptr);
  const auto start = AnnounceSchedule::Clock::now();
  schedule.Switch(true, start);
  pty.Send({kXoff});
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (channel.BytesPending() == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(channel.BytesPending(), 1U);

  schedule.Poll(start + kAnnouncePeriod);
  EXPECT_TRUE(pty.Receive(1, 300ms).empty());

  std::uint8_t answer = 0;
  ASSERT_EQ(channel.Read(&answer, 1), 1U);
  schedule.Poll(start + 2 * kAnnouncePeriod);
  const AnnounceFrame frame = MakeAnnounceFrame(1000);
  EXPECT_EQ(pty.Receive(frame.size()), std::vector<std::uint8_t>(frame.begin(), frame.end()));
  EXPECT_EQ(channel.Error(), errNone);
}

TEST(Transfer, SilentDeviceReceivesTheAnnounceFrameEvery100MsUntilTheUserStops) {
  constexpr std::size_t kFrames = 11;
  testing::PtyPair pty;
  std::vector<std::chrono::steady_clock::time_point> arrivals;
  std::vector<std::uint8_t> received;
  std::atomic<std::size_t> frames{0};
  std::atomic<bool> run_over{false};
  std::thread device([&] {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!run_over && std::chrono::steady_clock::now() < limit) {
      // The rest of a frame at a time: a frame is in once its last byte is.
      const std::vector<std::uint8_t> bytes = pty.Receive(6 - received.size() % 6, 100ms);
      received.insert(received.end(), bytes.begin(), bytes.end());
      if (!bytes.empty() && received.size() % 6 == 0) {
        arrivals.push_back(std::chrono::steady_clock::now());
        ++frames;
      }
    }
  });
  // Stopped once enough frames came, or after far longer than they take.
  const Upload upload = RunUploadOn(pty.SlavePath(), Pattern(1000),
                                    [&](auto elapsed, auto) { return frames >= kFrames || elapsed > 20s; });
  run_over = true;
  device.join();

  EXPECT_TRUE(upload.stopped);
  ASSERT_GE(arrivals.size(), kFrames);
  std::vector<std::chrono::steady_clock::duration> gaps;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    gaps.push_back(arrivals[i] - arrivals[i - 1]);
  }
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  const auto median = gaps[gaps.size() / 2];
  EXPECT_GT(median, 75ms) << std::chrono::duration_cast<std::chrono::milliseconds>(median).count() << " ms";
  EXPECT_LT(median, 150ms) << std::chrono::duration_cast<std::chrono::milliseconds>(median).count() << " ms";
  // Whole frames of this image's size, and no byte of the image.
  ASSERT_EQ(received.size() % 6, 0U);
  const AnnounceFrame frame = MakeAnnounceFrame(1000);
  for (std::size_t i = 0; i < received.size(); i += 6) {
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), received.begin() + static_cast<std::ptrdiff_t>(i))) << i;
  }
  // The stop decides: no chunk goes to the port it closed, and nothing later reads as the cause.
  EXPECT_EQ(upload.verdict.sent, 0U);
  EXPECT_EQ(upload.port_error, errClosing) << LinkStatusName(upload.port_error);
  EXPECT_EQ(upload.verdict.failed, FailedCheck::Pause);
}

// A stop while the run waits for the report reads as a stop, not as a report that never came.
// The stop comes once the whole image is out, however long a loaded machine took to stream it.
TEST(Transfer, StopAfterTheStreamReadsAsAStop) {
  DeviceBehaviour behaviour;
  behaviour.report_delay = 5s;
  const Upload upload = RunUpload(behaviour, Pattern(5000), OnceStreamed(5000));
  EXPECT_TRUE(upload.stopped);
  EXPECT_EQ(upload.verdict.sent, 5000U);
  EXPECT_EQ(upload.port_error, errClosing) << LinkStatusName(upload.port_error);
  EXPECT_FALSE(upload.verdict.checks_passed());
}

// The device hangs up during the pause right after the handshake: the run ends with the code of
// the operation that met the dead line, and no chunk is counted that did not go out. Which one
// meets it first is the scheduler's choice: the status check while the pause holds, or the first
// write once a loaded machine let the run get that far.
TEST(Transfer, HangUpBeforeTheFirstChunkEndsTheRunWithNothingSent) {
  for (const std::uint32_t size : {64U, 200U}) {
    SCOPED_TRACE(size);
    DeviceBehaviour behaviour;
    behaviour.hang_up_after = 0;
    const Upload upload = RunUpload(behaviour, Pattern(size));
    EXPECT_TRUE(upload.port_error == errStatus || upload.port_error == errWrite) << LinkStatusName(upload.port_error);
    EXPECT_EQ(upload.verdict.sent, 0U);
    EXPECT_EQ(upload.verdict.reported_length, 0U);
    EXPECT_FALSE(upload.verdict.checks_passed());
  }
}

// The device is still inside an interrupted upload when the next one starts: it takes the new
// run's first bytes as the rest of the old image and sends its closing XON bytes into the middle
// of the new stream. Once the image is out the line stays silent, and the run must say so. The
// stop comes late enough that the rest of the old image is far shorter than the new one, and
// early enough that the host had not yet handed the whole image to the port: the port holds some
// 20 KiB in flight, and the device takes about 11.5 KiB a second. This device never gives up on a
// half image, however slowly the next run comes.
TEST(Transfer, RunAfterAnInterruptedOneEndsOnceTheDeviceFallsSilent) {
  DeviceBehaviour paced;
  paced.baud = 115200;
  paced.abandon_after = 0ms;
  sim::SimulatedDevice device(paced);
  device.Start();
  const auto image = Pattern(65536);
  const Upload interrupted = RunUpload(device, image, After(3000ms));
  ASSERT_TRUE(interrupted.stopped);
  ASSERT_LT(interrupted.device.image.size(), image.size());

  const Upload next = RunUpload(device, image);
  EXPECT_EQ(next.verdict.sent, image.size());
  EXPECT_EQ(next.port_error, errNoData) << LinkStatusName(next.port_error);
  EXPECT_FALSE(next.verdict.checks_passed());
}

// The front end gets its turn while the device takes data without pausing, so a stop asked for
// then ends the run at once: nothing more goes out and the stop is what the run ends with.
TEST(Transfer, StopWhileStreamingEndsTheRunAsAStop) {
  DeviceBehaviour unpaused;
  unpaused.pause_every = 0;  // only the pause right behind the handshake
  const auto image = Pattern(8U << 20);
  const Upload upload = RunUpload(unpaused, image, OnceStreaming());
  EXPECT_TRUE(upload.stopped);
  EXPECT_EQ(upload.port_error, errClosing) << LinkStatusName(upload.port_error);
  EXPECT_GT(upload.verdict.sent, 0U);
  EXPECT_LT(upload.verdict.sent, image.size());
  EXPECT_LE(upload.device.image.size(), upload.verdict.sent) << "the device got no more than was sent";
}

// Neither a read nor a write may hold the run: the front end gets its turn at least this often
// even while the device paces the line or has stopped reading. The bound sits far above the
// run's own pump period and far below the second that a blocking wait for room used to take.
constexpr auto kLongestAllowedPumpGap = 500ms;

// A device paced at the line rate: the queue fills and empties all through the stream, and the
// run waits for room in short turns instead of one long wait per chunk.
TEST(Transfer, PacedUploadKeepsTheFrontEndLive) {
  DeviceBehaviour paced;
  paced.baud = 115200;
  const Upload upload = RunUpload(paced, Pattern(65536));
  EXPECT_TRUE(upload.verdict.checks_passed());
  EXPECT_LT(upload.longest_pump_gap, kLongestAllowedPumpGap)
      << std::chrono::duration_cast<std::chrono::milliseconds>(upload.longest_pump_gap).count() << " ms";
}

// The device answers and then stops reading (a process stopped with SIGSTOP, a hung firmware):
// the queue fills, the writes take nothing, and the run fails the link a second later, live all
// the while.
TEST(Transfer, DeviceThatStopsReadingFailsTheLinkWithinTheWriteBound) {
  testing::PtyPair pty;
  std::thread device([&pty] {
    if (pty.Receive(6).size() == 6) {
      pty.Send({0x13, 0x11});
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const Upload upload = RunUploadOn(pty.SlavePath(), Pattern(1 << 20));
  const auto took = std::chrono::steady_clock::now() - started;
  device.join();
  EXPECT_EQ(upload.port_error, errWrite) << LinkStatusName(upload.port_error);
  EXPECT_GT(upload.verdict.sent, 0U);
  EXPECT_LT(upload.verdict.sent, 1U << 20);
  EXPECT_LT(took, 3s);
  EXPECT_LT(upload.longest_pump_gap, kLongestAllowedPumpGap)
      << std::chrono::duration_cast<std::chrono::milliseconds>(upload.longest_pump_gap).count() << " ms";
}

// Another program reads the same line (cat on the port) and takes some of the device's bytes:
// the run may then wait for an answer that went elsewhere, but the user's stop must still end
// it. A read that waited for a byte the other reader took would hold the run for good; the
// watchdog hangs the device up to free such a run, which then took far too long.
TEST(Transfer, AnotherReaderOnThePortCannotHoldTheRun) {
  DeviceBehaviour paced;
  paced.baud = 115200;
  paced.pause_every = 64;
  sim::SimulatedDevice device(paced);
  device.Start();
  // As cat does it: a blocking read, woken with the run's own reads by every byte that comes.
  // It ends when the device hangs up.
  const int other_reader = ::open(device.PortName().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other_reader, 0);
  std::atomic<bool> done{false};
  std::thread reader([other_reader] {
    std::uint8_t buffer[64];
    while (::read(other_reader, buffer, sizeof buffer) > 0 || errno == EINTR) {
    }
  });
  std::thread watchdog([&] {
    const auto limit = std::chrono::steady_clock::now() + 15s;
    while (!done && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(10ms);
    }
    if (!done) {
      device.Stop();
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const Upload upload = RunUploadOn(device.PortName(), Pattern(32768), After(4s));
  const auto took = std::chrono::steady_clock::now() - started;
  done = true;
  watchdog.join();
  device.Stop();
  reader.join();
  ::close(other_reader);
  EXPECT_LT(took, 10s);
  EXPECT_LT(upload.longest_pump_gap, kLongestAllowedPumpGap)
      << std::chrono::duration_cast<std::chrono::milliseconds>(upload.longest_pump_gap).count() << " ms";
}

}  // namespace
}  // namespace kerno
