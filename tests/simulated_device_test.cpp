// The simulated device seen from the host's side of the pseudo-terminal, through plain system
// calls: what it sends, what it takes as image, and what it logs, for a correct device and for
// the faults whose device side matters.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "exec_program.hpp"
#include "pty_pair.hpp"
#include "image/crc32.hpp"
#include "protocol/wire_format.hpp"
#include "serial/discovery/simulated_port_registry.hpp"
#include "tools/simulated_device.hpp"

namespace kerno::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Upper bound for a byte the device owes; only reached when something is broken, so it can be
// generous enough for a loaded machine to keep well within it.
constexpr auto kOwedByteLimit = 10s;

// The host end, as plain as a terminal program would be.
class RawHost {
 public:
  explicit RawHost(const std::string& port) : fd_(::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd_, TCSANOW, &raw);
  }
  ~RawHost() { ::close(fd_); }
  RawHost(const RawHost&) = delete;
  RawHost& operator=(const RawHost&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // What an earlier host left unread on the line, as a real host drops it when it opens the port.
  void DiscardInput() { ::tcflush(fd_, TCIFLUSH); }
  bool hung_up() const { return hung_up_; }

  void Write(const std::uint8_t* data, std::size_t count) {
    if (!hung_up_ && ::write(fd_, data, count) != static_cast<ssize_t>(count)) {
      hung_up_ = true;
    }
  }
  void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }

  std::size_t Pending() {
    int pending = 0;
    if (!hung_up_ && ::ioctl(fd_, TIOCINQ, &pending) != 0) {
      hung_up_ = true;
    }
    return hung_up_ ? 0 : static_cast<std::size_t>(pending);
  }

  // The next byte, or none when `limit` passes or the device hangs up.
  std::optional<std::uint8_t> ReadByte(std::chrono::milliseconds limit) {
    pollfd entry{fd_, POLLIN, 0};
    std::uint8_t byte = 0;
    if (hung_up_ || ::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) {
      return std::nullopt;
    }
    if (::read(fd_, &byte, 1) != 1) {
      hung_up_ = true;
      return std::nullopt;
    }
    return byte;
  }

 private:
  int fd_;
  bool hung_up_ = false;
};

// What the host met on its way through one upload.
struct HostView {
  std::uint32_t frames_sent = 0;
  Bytes answer;  // the bytes up to and including the handshake XON
  std::uint32_t pauses = 0;
  std::uint32_t xon_echoed = 0;
  std::optional<Bytes> report;
  bool hung_up = false;
};

// Waits for the XON that ends a pause; false when it does not come.
bool AwaitXon(RawHost& host) {
  while (const auto byte = host.ReadByte(kOwedByteLimit)) {
    if (*byte == kXon) {
      return true;
    }
  }
  return false;
}

// One upload the way the protocol asks for it: announce every 100 ms until answered, stream in
// chunks while nothing waits in the input and keep still from an XOFF to its XON, count the
// closing XON bytes echoing from the tenth on, read the report. `late_frames` more frames go
// out right after the answer, as from a host that stops announcing too late.
HostView Upload(RawHost& host, const Bytes& image, std::uint32_t late_frames = 0) {
  HostView view;
  const AnnounceFrame frame = MakeAnnounceFrame(static_cast<std::uint32_t>(image.size()));
  std::optional<std::uint8_t> byte;
  while (!byte && view.frames_sent < 4) {
    host.Write(frame.data(), frame.size());
    ++view.frames_sent;
    byte = host.ReadByte(100ms);
  }
  while (byte) {
    view.answer.push_back(*byte);
    if (*byte == kXon) {
      break;
    }
    byte = host.ReadByte(kOwedByteLimit);
  }
  if (view.answer.empty() || view.answer.back() != kXon) {
    return view;
  }
  for (std::uint32_t i = 0; i < late_frames; ++i) {
    host.Write(frame.data(), frame.size());
    ++view.frames_sent;
  }

  for (std::size_t sent = 0; sent < image.size() && !host.hung_up();) {
    if (host.Pending() != 0) {
      if (host.ReadByte(kOwedByteLimit) == kXoff) {
        ++view.pauses;
        AwaitXon(host);
      }
      continue;
    }
    const std::size_t chunk = std::min<std::size_t>(kChunkSize, image.size() - sent);
    host.Write(image.data() + sent, chunk);
    sent += chunk;
  }

  int closing_xon = 0;
  while (closing_xon < kClosingXonCount && (byte = host.ReadByte(kOwedByteLimit))) {
    if (*byte == kXon && ++closing_xon >= kXonEchoFrom) {
      host.Write({kXon});
      ++view.xon_echoed;
    }
  }
  Bytes report;
  while (closing_xon == kClosingXonCount && report.size() < kReportSize && (byte = host.ReadByte(kOwedByteLimit))) {
    report.push_back(*byte);
  }
  if (report.size() == kReportSize) {
    view.report = report;
  }
  view.hung_up = host.hung_up();
  return view;
}

// The device drains the host's last bytes on its own time: the log is awaited, within a bound.
DeviceLog AwaitLog(const SimulatedDevice& device, const std::function<bool(const DeviceLog&)>& settled) {
  const auto deadline = std::chrono::steady_clock::now() + kOwedByteLimit;
  DeviceLog log = device.Log();
  while (!settled(log) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    log = device.Log();
  }
  return log;
}

Bytes ReportFor(std::uint32_t length, std::uint32_t crc) {
  const ReportBytes report = EncodeReport({length, crc});
  return {report.begin(), report.end()};
}

// Every byte value in the first 256, XON and XOFF among them, and no announce frame at the head.
Bytes Pattern(std::size_t size, int seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed));
  }
  return bytes;
}

struct UploadCase {
  const char* name;
  DeviceBehaviour behaviour;
  std::uint32_t late_frames = 0;
};

std::ostream& operator<<(std::ostream& out, const UploadCase& c) { return out << c.name; }

DeviceBehaviour With(void (*change)(DeviceBehaviour&)) {
  DeviceBehaviour behaviour;
  change(behaviour);
  return behaviour;
}

class DeviceUpload : public ::testing::TestWithParam<UploadCase> {};

TEST_P(DeviceUpload, HostSeesTheProtocolAndTheLogShowsWhatArrived) {
  const DeviceBehaviour& behaviour = GetParam().behaviour;
  SimulatedDevice device(behaviour);
  device.Start();
  RawHost host(device.PortName());
  ASSERT_TRUE(host.is_open());
  const Bytes image = Pattern(300, 3);
  const HostView view = Upload(host, image, GetParam().late_frames);

  const bool answers = behaviour.answer_announce;
  const bool hangs_up = behaviour.hang_up_after.has_value();
  const std::size_t taken = !answers ? 0 : std::min<std::size_t>(image.size(), behaviour.hang_up_after.value_or(~0U));
  const Bytes expected_image(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(taken));

  if (!answers) {
    EXPECT_EQ(view.frames_sent, 4U);
    EXPECT_TRUE(view.answer.empty()) << "a silent device sends nothing while frames keep coming";
  } else {
    EXPECT_EQ(view.answer, (Bytes{kXoff, kXon}));
    EXPECT_GE(view.pauses, 1U) << "a pause follows right behind the handshake XON";
  }
  EXPECT_EQ(view.hung_up, hangs_up);
  if (answers && !hangs_up) {
    const auto crc = CalcCRC32(image.data(), static_cast<std::uint32_t>(image.size()));
    EXPECT_EQ(view.report, ReportFor(300, crc ^ behaviour.crc_error));
  } else {
    EXPECT_FALSE(view.report);
  }

  const DeviceLog log = AwaitLog(device, [&](const DeviceLog& l) {
    return l.announce_frames == view.frames_sent && l.xon_received == view.xon_echoed;
  });
  EXPECT_EQ(log.announce_frames, view.frames_sent);
  EXPECT_EQ(log.announced_size, 300U);
  // A handshake frame that the device read after it answered counts as well: on a loaded machine
  // the host may announce again before the answer reaches it. The frames sent late on purpose
  // are counted, and only they when the first frame was answered.
  const std::uint32_t late_frames = answers ? GetParam().late_frames : 0;
  const std::uint32_t handshake_frames = view.frames_sent - late_frames;
  EXPECT_GE(log.frames_after_handshake, late_frames);
  EXPECT_LE(log.frames_after_handshake, late_frames + (answers ? handshake_frames - 1 : 0))
      << handshake_frames << " frames before the answer";
  EXPECT_EQ(log.image, expected_image);
  EXPECT_EQ(log.xon_received, view.xon_echoed);
  EXPECT_EQ(log.uploads_completed, view.report ? 1U : 0U);
  EXPECT_EQ(log.hung_up, hangs_up);
}

INSTANTIATE_TEST_SUITE_P(SimulatedDevice, DeviceUpload,
                         ::testing::Values(
                             // Pauses at 128 and 256 as well; the last chunk may arrive during the second, which the
                             // closing XON bytes then end.
                             UploadCase{"correct", With([](auto& d) {
                                          d.pause_every = 128;
                                          d.pause_length = 50ms;
                                        })},
                             UploadCase{"paced_line", With([](auto& d) { d.baud = 9600; })},
                             UploadCase{"late_frames_stay_out_of_the_image", {}, 2},
                             UploadCase{"never_answers", With([](auto& d) { d.answer_announce = false; })},
                             UploadCase{"wrong_crc", With([](auto& d) { d.crc_error = 0x0BAD0BADU; })},
                             UploadCase{"hangs_up_midway", With([](auto& d) { d.hang_up_after = 100; })},
                             UploadCase{"hangs_up_after_the_handshake", With([](auto& d) { d.hang_up_after = 0; })}),
                         [](const auto& info) { return std::string(info.param.name); });

// A host that got far ahead before the device read its bytes still meets every pause, one after
// the other, each ended by its XON.
TEST(SimulatedDevice, HostFarAheadMeetsOnePausePerStretch) {
  DeviceBehaviour behaviour;
  behaviour.pause_every = 50;
  SimulatedDevice device(behaviour);
  device.Start();
  RawHost host(device.PortName());
  const Bytes image = Pattern(300, 5);
  const AnnounceFrame frame = MakeAnnounceFrame(300);
  host.Write(frame.data(), frame.size());
  const auto read = [&host](std::size_t count) {
    Bytes bytes;
    while (bytes.size() < count) {
      const auto byte = host.ReadByte(kOwedByteLimit);
      if (!byte) {
        break;
      }
      bytes.push_back(*byte);
    }
    return bytes;
  };
  EXPECT_EQ(read(4), (Bytes{kXoff, kXon, kXoff, kXon}));

  host.Write(image.data(), 299);
  Bytes five_pauses;
  for (int i = 0; i < 5; ++i) {
    five_pauses.push_back(kXoff);
    five_pauses.push_back(kXon);
  }
  EXPECT_EQ(read(10), five_pauses) << "pauses at 50, 100, 150, 200 and 250";
  host.Write(image.data() + 299, 1);
  EXPECT_EQ(read(1), Bytes{kXon}) << "the last byte brings the closing XON bytes";
  EXPECT_EQ(device.Log().image, image);
}

// The host closes the port between uploads; the device's own hold on the slave keeps it serving.
TEST(SimulatedDevice, ServesUploadsInARowAcrossReopens) {
  SimulatedDevice device;
  device.Start();
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const Bytes image = Pattern(200 + 50 * static_cast<std::size_t>(round), round);
    RawHost host(device.PortName());
    const HostView view = Upload(host, image);
    EXPECT_EQ(view.report, ReportFor(static_cast<std::uint32_t>(image.size()),
                                     CalcCRC32(image.data(), static_cast<std::uint32_t>(image.size()))));
    EXPECT_EQ(device.Log().image, image);
  }
  EXPECT_EQ(device.Log().uploads_completed, 2U);
}

// A host stopped mid-stream leaves the device inside that image. After a silence the device
// drops it and takes the next host's upload; a pause the device asked for is no silence. The
// silence limits are seconds: a loaded machine's host can fall silent for a good fraction of one
// in the middle of an upload.
struct SilenceCase {
  const char* name;
  std::chrono::milliseconds abandon_after;
  std::chrono::microseconds pause_length;
  std::size_t first_host_stops_at;  // image bytes the first host sends before it closes the port
  bool second_upload_reported;
  std::uint32_t abandoned;
};

std::ostream& operator<<(std::ostream& out, const SilenceCase& c) { return out << c.name; }

class DeviceAfterSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(DeviceAfterSilence, DropsAStoppedImageOnlyAfterTheHostFellSilent) {
  const SilenceCase& c = GetParam();
  DeviceBehaviour behaviour;
  behaviour.abandon_after = c.abandon_after;
  behaviour.pause_length = c.pause_length;
  SimulatedDevice device(behaviour);
  device.Start();
  const Bytes image = Pattern(300, 7);
  if (c.first_host_stops_at < image.size()) {
    RawHost host(device.PortName());
    const AnnounceFrame frame = MakeAnnounceFrame(static_cast<std::uint32_t>(image.size()));
    host.Write(frame.data(), frame.size());
    ASSERT_TRUE(AwaitXon(host));
    host.Write(image.data(), c.first_host_stops_at);
    AwaitLog(device, [&](const DeviceLog& l) { return l.image.size() == c.first_host_stops_at; });
  }
  if (c.abandoned > 0) {
    AwaitLog(device, [](const DeviceLog& l) { return l.uploads_abandoned > 0; });
  } else if (c.first_host_stops_at < image.size()) {
    // Nothing to wait for: the device gets a silence to drop the image in, and must not.
    std::this_thread::sleep_for(1s);
  }

  RawHost host(device.PortName());
  host.DiscardInput();
  const HostView view = Upload(host, image);
  const auto crc = CalcCRC32(image.data(), static_cast<std::uint32_t>(image.size()));
  // A device still inside the old image takes the new frame and image as more of it.
  EXPECT_EQ(view.report == ReportFor(300, crc), c.second_upload_reported);
  EXPECT_EQ(device.Log().uploads_abandoned, c.abandoned);
}

INSTANTIATE_TEST_SUITE_P(SimulatedDevice, DeviceAfterSilence,
                         ::testing::Values(SilenceCase{"abandons_the_stopped_image", 2000ms, 2000us, 100, true, 1},
                                           SilenceCase{"zero_waits_for_the_rest_for_ever", 0ms, 2000us, 100, false, 0},
                                           SilenceCase{"a_long_pause_is_no_silence", 2000ms, 3000000us, 300, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// kerno-device-sim as a script meets it: the program, its port on the first line of stdout, a
// line on stderr for what happened.
class SimProgram {
 public:
  // `without_stderr`: started with descriptor 2 closed (2>&-).
  explicit SimProgram(std::vector<std::string> arguments, bool without_stderr = false)
      : err_(std::filesystem::temp_directory_path() / ("kerno-sim-err-" + std::to_string(::getpid()))) {
    arguments.insert(arguments.begin(), KERNO_DEVICE_SIM_PATH);
    int out[2];
    if (::pipe(out) != 0) {
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      std::freopen(err_.c_str(), "w", stderr);
      if (without_stderr) {
        ::close(STDERR_FILENO);
      }
      testing::ExecProgram(arguments);
    }
    ::close(out[1]);
    for (char c = 0; ::read(out[0], &c, 1) == 1 && c != '\n';) {
      port_ += c;
    }
    ::close(out[0]);
  }
  ~SimProgram() { std::filesystem::remove(err_); }
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  const std::string& port() const { return port_; }

  // Stops the program (when it still runs) and gives its exit code.
  int Stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Err() const {
    std::ifstream in(err_);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Stderr once it holds `part`, or as it is when the program owes it too long.
  std::string AwaitErr(const std::string& part) const {
    const auto deadline = std::chrono::steady_clock::now() + kOwedByteLimit;
    while (Err().find(part) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    return Err();
  }

 private:
  std::filesystem::path err_;
  pid_t pid_ = -1;
  std::string port_;
};

TEST(SimulatorProgram, RefusesValuesItCannotServe) {
  for (const char* surplus : {"4294967295", "1048577"}) {
    SimProgram sim({"--surplus", surplus});
    EXPECT_TRUE(sim.port().empty());
    EXPECT_EQ(sim.Stop(), 64);
    EXPECT_NE(sim.Err().find("unusable value for --surplus"), std::string::npos) << sim.Err();
  }
}

// Started without stderr, the simulator must not serve its port on descriptor 2: its line about
// the upload would reach the host as bytes from the device.
TEST(SimulatorProgram, WithoutStderrSendsTheHostNothingButTheProtocol) {
  SimProgram sim({}, /*without_stderr=*/true);
  RawHost host(sim.port());
  const Bytes image = Pattern(300, 4);
  const HostView view = Upload(host, image);
  EXPECT_TRUE(view.report.has_value());
  std::this_thread::sleep_for(200ms);  // the program looks at its log every 50 ms
  EXPECT_EQ(host.ReadByte(200ms), std::nullopt) << "bytes after the report";
  EXPECT_EQ(sim.Stop(), 0);
}

// Each way the device leaves an upload gets its own words on stderr.
TEST(SimulatorProgram, SaysWhyItLeftAnUpload) {
  const Bytes image = Pattern(300, 9);
  const AnnounceFrame frame = MakeAnnounceFrame(300);
  {
    SimProgram sim({"--uploads", "1"});
    for (int round = 0; round < 2; ++round) {
      RawHost host(sim.port());
      Upload(host, image);
    }
    const std::string err = sim.AwaitErr("hung up");
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(err.find("kerno-device-sim: hung up when upload 2 was announced, after serving 1\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("image bytes"), std::string::npos) << err;
  }
  {
    SimProgram sim({"--abandon-after", "1"});
    {
      RawHost host(sim.port());
      host.Write(frame.data(), frame.size());
      ASSERT_TRUE(AwaitXon(host));
      host.Write(image.data(), 100);
    }
    const std::string err = sim.AwaitErr("abandoned");
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_NE(err.find("kerno-device-sim: abandoned an upload after 1.0 s without a byte: announced 300 bytes, "
                       "received 100\n"),
              std::string::npos)
        << err;
  }
}

// On a terminal that exists already (a USB gadget's serial port in the real-driver run; here a
// pseudo-terminal's slave, whose master plays the host) the device answers, and once that
// terminal hangs up it stops serving: every poll would return at once from then on.
TEST(SimulatedDevice, OnAnExistingTerminalServesUntilItHangsUp) {
  testing::PtyPair line;
  SimulatedDevice device;
  device.StartOn(line.SlavePath());
  EXPECT_EQ(device.PortName(), line.SlavePath());
  const AnnounceFrame frame = MakeAnnounceFrame(300);
  line.Send(Bytes(frame.begin(), frame.end()));
  EXPECT_EQ(line.Receive(2, 10s), (Bytes{kXoff, kXon}));
  line.HangUp();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!device.Log().line_lost && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(device.Log().line_lost);
  EXPECT_FALSE(device.Log().hung_up) << "the device itself did not hang up";
}

TEST(SimulatedDevice, RefusesATerminalThatDoesNotOpen) {
  SimulatedDevice device;
  EXPECT_THROW(device.StartOn("/nonexistent/ttyGS0"), std::runtime_error);
}

// The registry names each link after the process that serves it.
std::size_t LinksOfThisProcess() {
  std::size_t links = 0;
  const std::string prefix = std::to_string(::getpid()) + "-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(SimulatedPortDirectory(), ec)) {
    links += entry.path().filename().string().starts_with(prefix) ? 1 : 0;
  }
  return links;
}

TEST(SimulatedDevice, ListedForDiscoveryWhileRunningOnly) {
  SimulatedDevice device;
  device.Start(true);
  const auto ports = RegisteredSimulatedPorts();
  EXPECT_NE(std::find(ports.begin(), ports.end(), device.PortName()), ports.end());
  EXPECT_EQ(LinksOfThisProcess(), 1U);
  device.Stop();
  EXPECT_EQ(LinksOfThisProcess(), 0U);
}

}  // namespace
}  // namespace kerno::sim
