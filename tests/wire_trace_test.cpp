// The wire trace of a whole upload to the simulated device: every phase shows, one line per
// event that a script can split.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "console_front_end.hpp"
#include "image/crc32.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_trace.hpp"
#include "simulated_device.hpp"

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

TEST(WireTrace, UploadShowsEveryPhaseOneEventALine) {
  sim::SimulatedDevice device;
  device.Start();
  std::vector<std::uint8_t> image(3000);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 7);
  }
  const auto size = static_cast<std::uint32_t>(image.size());
  const std::uint32_t crc = CalcCRC32(image.data(), size);
  const fs::path path = fs::temp_directory_path() / ("kerno-trace-" + std::to_string(::getpid()) + ".log");

  {
    std::string why;
    std::unique_ptr<WireTrace> trace = WireTrace::Open(path.string(), false, {}, why);
    ASSERT_NE(trace, nullptr) << why;
    SerialChannel channel;
    ASSERT_EQ(channel.Open(device.PortName()), errNone) << channel.OpenFailure();
    cli::ConsoleFrontEnd console(channel, size, [] { return false; }, nullptr);
    console.TraceTo(trace.get());
    trace->Start(device.PortName(), size, crc);
    ASSERT_TRUE(SendFirmware(channel, console, image.data(), size, crc).passed());
  }

  const std::vector<TraceLine> lines = ReadTrace(path);
  fs::remove(path);
  ASSERT_GE(lines.size(), 2U);
  EXPECT_EQ(lines.front().event, "start");
  EXPECT_TRUE(std::regex_match(lines.front().rest,
                               std::regex("port=" + device.PortName() + " size=3000 crc=\\" + CrcDisplayForm(crc) +
                                          R"( utc=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << lines.front().rest;
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                             [](const TraceLine& a, const TraceLine& b) { return a.seconds < b.seconds; }));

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
  EXPECT_EQ(lines.back().rest, "passed check=none sent=3000 length=3000 crc=" + CrcDisplayForm(crc) +
                                   " pauses=" + std::to_string(Count(lines, "rx", "stream 13")) +
                                   " port_error=errNone");
}

}  // namespace
}  // namespace kerno
