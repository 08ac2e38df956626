// kerno-flash.exe under wine: the Windows channel and port discovery against the simulated device
// on a pseudo-terminal that a COM port of the prefix points at.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "image/crc32.hpp"
#include "pty_pair.hpp"
#include "tools/simulated_device.hpp"
#include "wine_session.hpp"

namespace kerno {
namespace {

using wine_test::RunResult;
using wine_test::WineSession;

WineSession& Wine() { return WineSession::Instance(); }

// A firmware file in the programs' folder, where its bare name finds it; returns its bytes.
std::vector<std::uint8_t> WriteFirmware(const std::string& name, std::uint32_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xFF);
  }
  std::ofstream(Wine().WorkDir() / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Scenario {
  const char* name;
  int com;  // the prefix's COM port that points at the device
  std::uint32_t size;
  void (*change)(sim::DeviceBehaviour&);
  int exit_code;
  std::vector<std::string> json;  // fields the result must hold
};

void Unchanged(sim::DeviceBehaviour&) {}

class WineFlashScenario : public ::testing::TestWithParam<Scenario> {};

// The scenarios of the Linux uploader tests, through the Win32 channel.
TEST_P(WineFlashScenario, ExitCodeAndJsonMatchTheDevice) {
  const Scenario& scenario = GetParam();
  sim::DeviceBehaviour behaviour;
  scenario.change(behaviour);
  sim::SimulatedDevice device(behaviour);
  device.Start();
  Wine().LinkPort(scenario.com, device.PortName());

  const std::string file = std::string(scenario.name) + ".bin";
  const auto image = WriteFirmware(file, scenario.size);
  const std::string port = "COM" + std::to_string(scenario.com);
  const RunResult r = Wine().Run(KERNO_FLASH_EXE, {"--json", "--port", port, file},
                                 std::string("flash-") + scenario.name);
  Wine().UnlinkPort(scenario.com);

  EXPECT_EQ(r.exit_code, scenario.exit_code) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  const std::string crc = CrcDisplayForm(CalcCRC32(image.data(), static_cast<std::uint32_t>(image.size())));
  EXPECT_TRUE(Has(r.out, "\"file_crc\":\"" + crc + "\"")) << r.out;
  for (const auto& field : scenario.json) {
    EXPECT_TRUE(Has(r.out, field)) << field << " in " << r.out;
  }
  if (scenario.exit_code == 0) {
    EXPECT_TRUE(Has(r.out, "\"reported_crc\":\"" + crc + "\"")) << r.out;
    EXPECT_TRUE(device.Log().image == image) << "the device received other bytes than the file holds";
  }
}

const std::string kPassed = "\"passed\":true";
const std::string kFailed = "\"passed\":false";
const std::string kNoLinkError = "\"port_error\":\"errNone\"";

INSTANTIATE_TEST_SUITE_P(
    Wine, WineFlashScenario,
    ::testing::Values(
        // A two-digit port: such names open only through the "\\.\" prefix.
        Scenario{"success",
                 12,
                 300000,
                 Unchanged,
                 0,
                 {kPassed, kNoLinkError, "\"sent\":300000", "\"reported_length\":300000", "\"failed_check\":null"}},
        Scenario{"never_pauses",
                 2,
                 5000,
                 [](auto& d) { d.pauses = false; },
                 1,
                 {kFailed, kNoLinkError, "\"failed_check\":\"pause\""}},
        Scenario{"wrong_length",
                 3,
                 5000,
                 [](auto& d) { d.length_error = -1; },
                 1,
                 {kFailed, kNoLinkError, "\"failed_check\":\"length\"", "\"reported_length\":4999"}},
        Scenario{"wrong_crc",
                 4,
                 5000,
                 [](auto& d) { d.crc_error = 0x80000000U; },
                 1,
                 {kFailed, kNoLinkError, "\"failed_check\":\"crc\""}},
        Scenario{"surplus_report_bytes",
                 5,
                 5000,
                 [](auto& d) { d.surplus_bytes = 9; },
                 0,
                 {kPassed, kNoLinkError, "\"sent\":5000", "\"reported_length\":5000"}},
        // The hang-up comes during the pause before it: the pending-count query meets it first,
        // and what the system said of it goes with the failure.
        Scenario{"hang_up",
                 6,
                 100000,
                 [](auto& d) { d.hang_up_after = 20000; },
                 2,
                 {kFailed, "\"port_error\":\"errStatus\"", "\"system_error\":{\"code\":"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WineFlash, PortThatDoesNotExistExitsWith2AndSaysSo) {
  WriteFirmware("missing-port.bin", 100);
  const RunResult r = Wine().Run(KERNO_FLASH_EXE, {"--port", "COM99", "missing-port.bin"}, "flash-missing-port");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "kerno-flash: cannot open 'COM99': no such port\n");
}

// A file name outside the ANSI code page reaches the uploader whole: the file is found (the run
// then fails only at the port), and a missing one is named as typed.
TEST(WineFlash, CyrillicFileNameIsFoundAndNamedWhole) {
  WriteFirmware("прошивка.bin", 100);
  const RunResult found = Wine().Run(KERNO_FLASH_EXE, {"--port", "COM99", "прошивка.bin"}, "flash-cyrillic-found");
  EXPECT_EQ(found.exit_code, 2) << found.err;
  EXPECT_EQ(found.err, "kerno-flash: cannot open 'COM99': no such port\n");

  const RunResult missing = Wine().Run(KERNO_FLASH_EXE, {"--port", "COM99", "нет-файла.bin"}, "flash-cyrillic-missing");
  EXPECT_EQ(missing.exit_code, 66);
  EXPECT_EQ(missing.err, "kerno-flash: cannot load 'нет-файла.bin': no such file\n");
}

// A trace name outside the ANSI code page is created under exactly that name, and the firmware
// file spelt in Cyrillic is still recognised and refused as a trace.
TEST(WineFlash, CyrillicTraceNameIsWrittenUnderThatName) {
  WriteFirmware("прошивка-трассы.bin", 2000);
  sim::SimulatedDevice device;
  device.Start();
  Wine().LinkPort(14, device.PortName());
  const RunResult traced = Wine().Run(KERNO_FLASH_EXE,
                                      {"--port", "COM14", "--trace", "журнал.log", "прошивка-трассы.bin"},
                                      "flash-cyrillic-trace");
  const RunResult refused = Wine().Run(KERNO_FLASH_EXE,
                                       {"--port", "COM14", "--trace", "прошивка-трассы.bin", "прошивка-трассы.bin"},
                                       "flash-cyrillic-trace-firmware");
  Wine().UnlinkPort(14);

  EXPECT_EQ(traced.exit_code, 0) << traced.err;
  std::ifstream in(Wine().WorkDir() / "журнал.log");
  std::string first;
  ASSERT_TRUE(std::getline(in, first)) << "no trace under its own name";
  EXPECT_TRUE(Has(first, " start port=COM14 size=2000 ")) << first;
  const std::string rest{std::istreambuf_iterator<char>(in), {}};
  EXPECT_FALSE(Has(rest, " refused ")) << "every setting of a pseudo-terminal's port takes:\n" << rest;

  EXPECT_EQ(refused.exit_code, 73);
  EXPECT_EQ(refused.err, "kerno-flash: cannot write the trace to 'прошивка-трассы.bin': that is the firmware file\n");
  EXPECT_EQ(device.Log().uploads_completed, 1U);
}

// A trace named after a device is refused by what the opened file is: the look at the name
// alone finds neither the null device nor a COM port, and would let the trace be written into
// the line behind it. Only COM1 to COM9 are devices wherever they are named; COM16 would be a file.
TEST(WineFlash, TraceNamingADeviceIsRefusedAndNothingReachesIt) {
  WriteFirmware("device-trace.bin", 100);
  testing::PtyPair line;
  Wine().LinkPort(9, line.SlavePath());
  for (const std::string trace : {"NUL", "COM9"}) {
    const RunResult r = Wine().Run(KERNO_FLASH_EXE, {"--port", "COM19", "--trace", trace, "device-trace.bin"},
                                   "flash-device-trace-" + trace);
    EXPECT_EQ(r.exit_code, 73) << trace << ": " << r.err;
    EXPECT_EQ(r.err, "kerno-flash: cannot write the trace to '" + trace + "': not a regular file\n");
  }
  EXPECT_TRUE(line.Receive(1, std::chrono::milliseconds(300)).empty()) << "the trace reached the line";
  Wine().UnlinkPort(9);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// A COM name that leads to no serial line (here the null device) opens, but its driver takes no
// line settings: the uploader cannot open the port and says why, before any run.
TEST(WineFlash, DriverThatRefusesTheLineSettingsFailsTheOpenAndSaysSo) {
  WriteFirmware("no-line.bin", 100);
  Wine().LinkPort(15, "/dev/null");
  const RunResult r = Wine().Run(KERNO_FLASH_EXE, {"--port", "COM15", "no-line.bin"}, "flash-settings-refused");
  Wine().UnlinkPort(15);

  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(r.err.rfind("kerno-flash: cannot open 'COM15': the driver refused the line settings: ", 0), 0U) << r.err;
}

std::vector<std::string> ListPorts(const std::string& tag) {
  std::string why;
  if (!Wine().OnlyTestPortsLinked(why)) {
    ADD_FAILURE() << "not probing: " << why;
    return {};
  }
  const RunResult r = Wine().Run(KERNO_FLASH_EXE, {"--list"}, tag);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Each line is a name, then whatever the system tells of the port.
  std::vector<std::string> names;
  for (const auto& line : Lines(r.out)) {
    names.push_back(line.substr(0, line.find(' ')));
  }
  return names;
}

// Every COM port is probed, in number order: the uploader is not held to the window's 25, so
// COM25 is listed too. Before the test's ports are linked, none is found: the session's ports
// that no test linked cannot be opened.
TEST(WineFlash, ListProbesEveryComPortInNumberOrder) {
  EXPECT_TRUE(ListPorts("list-before").empty());
  const std::vector<int> linked = {0, 9, 10, 24, 25};

  std::vector<std::unique_ptr<testing::PtyPair>> devices;
  for (const int com : linked) {
    devices.push_back(std::make_unique<testing::PtyPair>());
    Wine().LinkPort(com, devices.back()->SlavePath());
  }
  const std::vector<std::string> listed = ListPorts("list-linked");
  for (const int com : linked) {
    Wine().UnlinkPort(com);
  }

  std::vector<std::string> wanted;
  for (const int com : linked) {
    wanted.push_back("COM" + std::to_string(com));
  }
  EXPECT_EQ(listed, wanted);
}

// The device answers and then stops reading (a process stopped with SIGSTOP): a Win32 write
// with no time-out would wait for good. The output queue fills, the writes take nothing, and the
// link fails with errWrite about a second later.
TEST(WineFlash, DeviceThatStopsReadingFailsTheLinkWithErrWrite) {
  WriteFirmware("stops-reading.bin", 1 << 20);
  testing::PtyPair line;
  Wine().LinkPort(13, line.SlavePath());
  std::thread device([&line] {
    if (line.Receive(6, std::chrono::seconds(30)).size() == 6) {
      line.Send({0x13, 0x11});
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const RunResult r = Wine().Run(KERNO_FLASH_EXE, {"--json", "--port", "COM13", "stops-reading.bin"},
                                 "flash-stops-reading", std::chrono::seconds(40));
  const auto took = std::chrono::steady_clock::now() - started;
  device.join();
  Wine().UnlinkPort(13);
  EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
  EXPECT_TRUE(Has(r.out, "\"port_error\":\"errWrite\"")) << r.out;
  EXPECT_LT(took, std::chrono::seconds(15)) << "from the program's start, wine's included";
}

}  // namespace
}  // namespace kerno
