// The wire trace of a whole upload to the simulated device: every phase shows, one line per
// event that a script can split.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli/run/console_front_end.hpp"
#include "image/crc32.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_trace.hpp"
#include "tools/simulated_device.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;

struct TraceLine {
  double seconds = 0;
  std::string event;
  std::string rest;
};

std::vector<TraceLine> ReadTrace(const fs::path& path) {
  static const std::regex kLine(R"(^(\d+\.\d{6}) ([a-z]+)(?: (.*))?$)");
  std::vector<TraceLine> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(text, match, kLine)) << text;
    lines.push_back({std::stod(match[1]), match[2], match[3]});
  }
  return lines;
}

int Count(const std::vector<TraceLine>& lines, const std::string& event, const std::string& rest) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const TraceLine& line) {
    return line.event == event && line.rest == rest;
  }));
}

// A line whose driver says how much output it still holds, as a UART's does: here it always
// holds nothing. Everything else is the serial port's.
class LineReportingItsQueue final : public ByteChannel {
 public:
  explicit LineReportingItsQueue(SerialChannel& port) : port_(port) {}
  std::uint32_t BytesPending() override { return Passed(port_.BytesPending()); }
  std::uint32_t Write(const void* buffer, std::uint32_t count) override { return Passed(port_.Write(buffer, count)); }
  std::uint32_t Read(void* buffer, std::uint32_t count) override { return Passed(port_.Read(buffer, count)); }
  std::optional<std::uint32_t> OutputQueued() override { return 0; }

 private:
  std::uint32_t Passed(std::uint32_t count) {
    SetError(port_.Failure());
    return count;
  }
  SerialChannel& port_;
};

// One traced upload of `image` to a fresh simulated device; the trace's lines.
std::vector<TraceLine> TracedUpload(const std::vector<std::uint8_t>& image, bool driver_reports_queue,
                                    std::string& port) {
  sim::SimulatedDevice device;
  device.Start();
  port = device.PortName();
  const auto size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t crc = CalcCRC32(image.data(), size);
  const fs::path path = fs::temp_directory_path() / ("kerno-trace-" + std::to_string(::getpid()) + ".log");
  {
    std::string why;
    std::unique_ptr<WireTrace> trace = WireTrace::Open(path.string(), false, {}, why);
    EXPECT_NE(trace, nullptr) << why;
    SerialChannel channel;
    EXPECT_EQ(channel.Open(device.PortName()), errNone) << channel.OpenFailure();
    cli::ConsoleFrontEnd console(
        channel, size, [] { return false; }, nullptr);
    trace->Start(device.PortName(), size, crc, channel.RefusedSettings());
    LineReportingItsQueue reporting(channel);
    ByteChannel& line = driver_reports_queue ? static_cast<ByteChannel&>(reporting) : channel;
    EXPECT_TRUE(SendFirmware(line, console, image.data(), size, crc, trace.get()).Passed());
  }
  std::vector<TraceLine> lines = ReadTrace(path);
  fs::remove(path);
  return lines;
}

std::vector<std::uint8_t> Image() {
  std::vector<std::uint8_t> image(3000);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 7);
  }
  return image;
}

TEST(WireTrace, UploadShowsEveryPhaseOneEventALine) {
  const std::vector<std::uint8_t> image = Image();
  const auto size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t crc = CalcCRC32(image.data(), size);
  std::string port;
  const std::vector<TraceLine> lines = TracedUpload(image, false, port);
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.front().event, "start");
  EXPECT_TRUE(
      std::regex_match(lines.front().rest, std::regex("port=" + port + " size=3000 crc=\\" + CrcDisplayForm(crc) +
                                                      R"( utc=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << lines.front().rest;
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                             [](const TraceLine& a, const TraceLine& b) { return a.seconds < b.seconds; }));
  // Every setting took: nothing stands between the start and the run.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const TraceLine& line) { return line.event == "refused"; }),
            0);

  EXPECT_GE(Count(lines, "announce", "55 AA 55 00 0B B8"), 1);
  EXPECT_EQ(Count(lines, "rx", "handshake 13"), 1);
  EXPECT_EQ(Count(lines, "rx", "handshake 11"), 1);
  EXPECT_GE(Count(lines, "rx", "stream 13"), 1);
  EXPECT_EQ(Count(lines, "rx", "pause 11"), Count(lines, "rx", "stream 13"));
  EXPECT_EQ(Count(lines, "rx", "closing 11"), 50);
  // The host echoes from the tenth closing XON on, once a poll.
  EXPECT_GE(Count(lines, "echo", "11"), 41);

  std::uint32_t next = 0;
  for (const auto& line : lines) {
    if (line.event == "chunk") {
      const std::uint32_t length = std::min<std::uint32_t>(64, size - next);
      EXPECT_EQ(line.rest, "offset=" + std::to_string(next) + " length=" + std::to_string(length));
      next += length;
    }
  }
  EXPECT_EQ(next, size);

  char report[32];
  std::snprintf(report, sizeof report, "report 00 0B B8 %02X %02X %02X %02X", crc >> 24, (crc >> 16) & 0xFF,
                (crc >> 8) & 0xFF, crc & 0xFF);
  EXPECT_EQ(Count(lines, "rx", report), 1);
  EXPECT_EQ(Count(lines, "report", "length=3000 crc=" + CrcDisplayForm(crc)), 1);
  EXPECT_EQ(lines.back().event, "verdict");
  EXPECT_EQ(lines.back().rest, "passed check=none sent=3000 length=3000 crc=" + CrcDisplayForm(crc) + " pauses=" +
                                   std::to_string(Count(lines, "rx", "stream 13")) + " port_error=errNone");
}

// The stream's time ends at the last chunk, while the driver may still hold bytes for the line.
// Where the driver tells, the closing line says when its queue ran empty; a pseudo-terminal's
// does not tell, and the line above has no such field.
TEST(WireTrace, ClosingLineSaysWhenTheDriversQueueRanEmpty) {
  std::string port;
  const std::vector<TraceLine> lines = TracedUpload(Image(), true, port);
  ASSERT_FALSE(lines.empty());
  std::smatch match;
  ASSERT_TRUE(std::regex_search(lines.back().rest, match, std::regex(R"( queue_empty=(\d+\.\d{6})$)")))
      << lines.back().rest;
  const double emptied = std::stod(match[1]);
  const auto last_chunk = std::find_if(lines.rbegin(), lines.rend(),
                                       [](const TraceLine& line) { return line.event == "chunk"; });
  ASSERT_NE(last_chunk, lines.rend());
  EXPECT_GE(emptied, last_chunk->seconds);
  EXPECT_LE(emptied, lines.back().seconds);
}

// What the driver refused while the port was opened follows the start line, a line each: the
// call, then the system's words, which keep to that one line even when the system breaks them.
TEST(WireTrace, RefusedSettingsFollowTheStartLineOneEach) {
  const fs::path path = fs::temp_directory_path() / ("kerno-refused-" + std::to_string(::getpid()) + ".log");
  {
    std::string why;
    std::unique_ptr<WireTrace> trace = WireTrace::Open(path, false, {}, why);
    ASSERT_NE(trace, nullptr) << why;
    trace->Start("COM3", 10, 0x1234ABCD,
                 {{"SetCommState", "The parameter is incorrect"},
                  {"PurgeComm", "The device does not recognize the command.\r\n  Try again.\r\n"}});
    trace->Announce(std::vector<std::uint8_t>{0x55, 0xAA, 0x55, 0x00, 0x00, 0x0A}.data(), 6);
  }
  const std::vector<TraceLine> lines = ReadTrace(path);
  fs::remove(path);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0].event, "start");
  EXPECT_EQ(lines[1].event, "refused");
  EXPECT_EQ(lines[1].rest, "SetCommState The parameter is incorrect");
  EXPECT_EQ(lines[2].event, "refused");
  EXPECT_EQ(lines[2].rest, "PurgeComm The device does not recognize the command. Try again.");
  EXPECT_EQ(lines[3].event, "announce");
}

}  // namespace
}  // namespace kerno
