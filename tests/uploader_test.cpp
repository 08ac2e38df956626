// kerno-flash as a script sees it: exit codes, one-line errors, the JSON result.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake_sysfs.hpp"
#include "other_program.hpp"
#include "pty_pair.hpp"
#include "simulated_device.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UploaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kerno-uploader-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    // A registry of this test's own, inherited by the uploader: devices of other tests stay out.
    ::setenv("KERNO_SIM_DIR", (dir_ / "registry").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name, std::size_t size) {
    const auto path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i) {
      out.put(static_cast<char>((i * 7 + i / 251) & 0xFF));
    }
    return path.string();
  }

  // Runs the uploader; `terminate_after` sends SIGTERM as a supervisor or a Ctrl-C would.
  Result Run(std::vector<std::string> arguments, std::optional<std::chrono::milliseconds> terminate_after = {}) {
    const auto out = dir_ / "out";
    const auto err = dir_ / "err";
    arguments.insert(arguments.begin(), KERNO_FLASH_PATH);
    const pid_t child = ::fork();
    if (child == 0) {
      std::freopen("/dev/null", "r", stdin);
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      std::vector<char*> argv;
      for (auto& a : arguments) {
        argv.push_back(a.data());
      }
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (terminate_after) {
      std::this_thread::sleep_for(*terminate_after);
      ::kill(child, SIGTERM);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Slurp(out), Slurp(err)};
  }

  fs::path dir_;
};

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST_F(UploaderTest, UsageErrorsExitWith64AndOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--port"}, {"--bogus"}, {"--port", "/dev/null"}, {"a.bin"}, {"--port", "x", "a.bin", "b.bin"}};
  for (const auto& arguments : cases) {
    const Result r = Run(arguments);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
  }
  EXPECT_EQ(Run({"--help"}).exit_code, 0);
}

TEST_F(UploaderTest, FileThatCannotBeLoadedExitsWith66) {
  const auto huge = File("huge.bin", 0);
  fs::resize_file(huge, std::size_t{1} << 24);
  for (const auto& file : {(dir_ / "missing.bin").string(), dir_.string(), huge}) {
    const Result r = Run({"--port", "/dev/null", file});
    EXPECT_EQ(r.exit_code, 66);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  }
}

TEST_F(UploaderTest, PortThatCannotBeOpenedExitsWith2) {
  const Result r = Run({"--port", "/dev/null", File("app.bin", 100)});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("not a serial device"), std::string::npos) << r.err;
}

TEST_F(UploaderTest, PassedUploadPrintsJsonAndExits0) {
  sim::SimulatedDevice device;
  device.Start();
  const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 300000)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(OneLine(r.out)) << r.out;
  for (const char* field : {"\"sent\":300000", "\"reported_length\":300000", "\"port_error\":\"errNone\"",
                            "\"failed_check\":null", "\"passed\":true", "\"pauses\":"}) {
    EXPECT_NE(r.out.find(field), std::string::npos) << field << " in " << r.out;
  }
  EXPECT_EQ(r.out.find("\"reported_crc\":"), r.out.find("\"reported_crc\":\"$"));
}

TEST_F(UploaderTest, TextResultNamesTheFailedCheck) {
  sim::DeviceBehaviour behaviour;
  behaviour.crc_error = 1;
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const Result r = Run({"--port", device.PortName(), File("app.bin", 3000)});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.rfind("FAILED: the device's CRC-32", 0), 0U) << r.out;
}

TEST_F(UploaderTest, VerdictsAndLinkFailuresHaveTheirExitCodes) {
  struct Case {
    const char* name;
    void (*change)(sim::DeviceBehaviour&);
    int exit_code;
    const char* json;
  };
  const Case cases[] = {
      {"never pauses", [](auto& d) { d.pauses = false; }, 1, "\"failed_check\":\"pause\""},
      {"wrong length", [](auto& d) { d.length_error = -1; }, 1, "\"failed_check\":\"length\""},
      {"wrong crc", [](auto& d) { d.crc_error = 0x80000000U; }, 1, "\"failed_check\":\"crc\""},
      // Right after the handshake: the pseudo-terminal buffers more than this whole image.
      {"hang-up", [](auto& d) { d.hang_up_after = 0; }, 2, "\"port_error\":\"errStatus\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::DeviceBehaviour behaviour;
    c.change(behaviour);
    sim::SimulatedDevice device(behaviour);
    device.Start();
    const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 5000)});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.out.find(c.json), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"passed\":false"), std::string::npos) << r.out;
  }
}

// Once the image is out, a device that never answers again ends the run instead of holding it.
TEST_F(UploaderTest, DeviceSilentAfterTheImageExits2AndSaysSo) {
  sim::DeviceBehaviour behaviour;
  behaviour.send_report = false;
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 5000)});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.out.find("\"port_error\":\"errNoData\""), std::string::npos) << r.out;
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find("stopped answering after the image was sent"), std::string::npos) << r.err;
}

TEST_F(UploaderTest, TerminationEndsTheRunReleasesThePortAndExits130) {
  sim::DeviceBehaviour behaviour;
  behaviour.answer_announce = false;
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 1000)}, 400ms);
  EXPECT_EQ(r.exit_code, 130) << r.err;
  EXPECT_NE(r.out.find("\"passed\":false"), std::string::npos) << r.out;
  EXPECT_TRUE(OneLine(r.err)) << r.err;

  EXPECT_TRUE(testing::PortIsFree(device.PortName())) << "the port must be free again";
}

TEST_F(UploaderTest, ListShowsRunningSimulatedDevices) {
  sim::SimulatedDevice device;
  device.Start(true);
  const Result r = Run({"--list"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, device.PortName() + "  simulated device\n");
}

TEST_F(UploaderTest, TraceLogsTheRunAndAnUnwritableTraceStopsBeforeThePortIsOpened) {
  sim::DeviceBehaviour behaviour;
  behaviour.crc_error = 1;
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const auto trace = dir_ / "wire.log";

  const Result r = Run({"--port", device.PortName(), "--trace", trace.string(), File("app.bin", 2000)});

  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::string log = Slurp(trace);
  EXPECT_EQ(log.find(" start port=" + device.PortName() + " size=2000 "), log.find(' ')) << log;
  EXPECT_NE(log.find(" verdict failed check=crc sent=2000 "), std::string::npos) << log;

  const Result refused = Run({"--port", device.PortName(), "--trace", (dir_ / "no-such-dir" / "wire.log").string(),
                              File("app.bin", 2000)});
  EXPECT_EQ(refused.exit_code, 73);
  EXPECT_TRUE(OneLine(refused.err)) << refused.err;
  EXPECT_EQ(device.Log().uploads_completed, 1U) << "no second upload may start";
}

TEST_F(UploaderTest, ListNamesEachPortThenDescribesIt) {
  testing::FakeSysfs machine;
  testing::PtyPair adapter;
  testing::PtyPair acm;
  testing::PtyPair uart;
  machine.Plug("ttyUSB0", adapter.SlavePath());
  machine.Plug("ttyACM0", acm.SlavePath());
  machine.Plug("ttyS0", uart.SlavePath());
  const std::string acm_name = machine.DevicePath("ttyACM0");
  const std::string uart_name = machine.DevicePath("ttyS0");
  const std::string adapter_name = machine.DevicePath("ttyUSB0");

  const Result text = Run({"--list"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out, acm_name + "  " + testing::FakeSysfs::kAcmDescription + "\n" +  //
                          uart_name + "    " + testing::FakeSysfs::kUartDescription + "\n" +
                          adapter_name + "  " + testing::FakeSysfs::kAdapterDescription + ", " +
                          machine.StableName() + "\n");

  const Result json = Run({"--list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out,
            "[{\"name\":\"" + acm_name + "\",\"description\":\"" + testing::FakeSysfs::kAcmDescription +
                "\",\"driver\":\"cdc_acm\",\"manufacturer\":\"Raspberry Pi\",\"product\":\"Pico\","
                "\"serial_number\":\"E6614103E7\",\"vid\":\"2e8a\",\"pid\":\"000a\",\"by_id\":null},"
                "{\"name\":\"" + uart_name + "\",\"description\":\"serial8250 UART\",\"driver\":\"serial8250\","
                "\"manufacturer\":null,\"product\":null,\"serial_number\":null,\"vid\":null,\"pid\":null,"
                "\"by_id\":null},"
                "{\"name\":\"" + adapter_name + "\",\"description\":\"" + testing::FakeSysfs::kAdapterDescription +
                ", " + machine.StableName() + "\",\"driver\":\"ftdi_sio\",\"manufacturer\":\"FTDI\","
                "\"product\":\"FT232R USB UART\",\"serial_number\":\"A50285BI\",\"vid\":\"0403\","
                "\"pid\":\"6001\",\"by_id\":\"" + machine.StableName() + "\"}]\n");
}

TEST_F(UploaderTest, SystemConsoleIsRefusedAndNothingReachesIt) {
  testing::FakeSysfs machine;
  sim::SimulatedDevice device;
  device.Start();
  machine.Plug("ttyS0", device.PortName());
  machine.SetActiveConsoles("tty0 ttyS0");

  const Result r = Run({"--port", machine.DevicePath("ttyS0"), File("app.bin", 100)});

  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_NE(r.err.find(": it is the system console"), std::string::npos) << r.err;
  EXPECT_EQ(device.Log().announce_frames, 0U);
}

}  // namespace
}  // namespace kerno
