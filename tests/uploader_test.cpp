// kerno-flash as scripts and people meet it: exit codes, one-line errors, the JSON result,
// signals, ports left behind by others, output that cannot be written.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "address_records.hpp"
#include "cli/report/progress_bar.hpp"
#include "cli/report/rate_text.hpp"
#include "exec_program.hpp"
#include "cli/outcome/exit_codes.hpp"
#include "cli/report/json_report.hpp"
#include "fake_sysfs.hpp"
#include "other_program.hpp"
#include "other_user.hpp"
#include "protocol/wire_format.hpp"
#include "pty_pair.hpp"
#include "serial/discovery/port_discovery.hpp"
#include "tools/simulated_device.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Result {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// How the uploader is started. `meanwhile` runs while it does, with its process id.
struct Launch {
  std::function<void(pid_t)> meanwhile;
  std::string stdout_path;                                       // empty: a file of the test's own
  bool stdout_reader_gone = false;                               // stdout is a pipe whose reader has closed it
  bool other_user = false;                                       // as root: run as nobody, as anyone else would
  std::vector<int> closed;                                       // standard descriptors the uploader is started without
  std::vector<std::pair<std::string, std::string>> environment;  // set for the uploader alone
};

Launch Meanwhile(std::function<void(pid_t)> meanwhile) {
  Launch launch;
  launch.meanwhile = std::move(meanwhile);
  return launch;
}

Launch StdoutTo(const std::string& path) {
  Launch launch;
  launch.stdout_path = path;
  return launch;
}

Launch StdoutReaderGone() {
  Launch launch;
  launch.stdout_reader_gone = true;
  return launch;
}

Launch AsOtherUser(bool other_user = true) {
  Launch launch;
  launch.other_user = other_user;
  return launch;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool IsRoot() { return ::geteuid() == 0; }

using Change = void (*)(sim::DeviceBehaviour&);

std::unique_ptr<sim::SimulatedDevice> StartedDevice(Change change) {
  sim::DeviceBehaviour behaviour;
  change(behaviour);
  auto device = std::make_unique<sim::SimulatedDevice>(behaviour);
  device->Start();
  return device;
}

// Polls until `ready` or the limit; false when the limit passed.
bool Await(const std::function<bool()>& ready, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The uploader is in its run: the device has seen an announce frame.
void AwaitAnnounce(const sim::SimulatedDevice& device) {
  EXPECT_TRUE(Await([&] { return device.Log().announce_frames > 0; })) << "the uploader never announced";
}

std::string JsonField(const std::string& json, const std::string& name) {
  const std::regex field("\"" + name + "\":(null|\"[^\"]*\"|[^,}]*)");
  std::smatch match;
  return std::regex_search(json, match, field) ? match[1].str() : "(missing)";
}

// The members of one JSON object, each as its raw JSON text, or nothing when the text is not
// exactly one well-formed object: enough to hold the uploader's JSON Lines to the grammar.
class JsonObjectReader {
 public:
  static std::optional<std::map<std::string, std::string>> Members(const std::string& text) {
    JsonObjectReader reader(text);
    std::map<std::string, std::string> members;
    if (!reader.Object(&members) || reader.at_ != text.size()) {
      return std::nullopt;
    }
    return members;
  }

 private:
  explicit JsonObjectReader(const std::string& text) : text_(text) {}

  bool Eat(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  bool String(std::string* value) {
    if (!Eat('"')) {
      return false;
    }
    for (; at_ < text_.size() && text_[at_] != '"'; ++at_) {
      if (static_cast<unsigned char>(text_[at_]) < 0x20) {
        return false;
      }
      if (text_[at_] == '\\') {
        ++at_;
        if (at_ == text_.size() || std::string("\"\\/bfnrtu").find(text_[at_]) == std::string::npos) {
          return false;
        }
      }
      value->push_back(text_[at_]);
    }
    return Eat('"');
  }

  bool Value() {
    std::string ignored;
    if (at_ == text_.size()) {
      return false;
    }
    if (text_[at_] == '{') {
      return Object(nullptr);
    }
    if (text_[at_] == '"') {
      return String(&ignored);
    }
    for (const char* word : {"null", "true", "false"}) {
      if (text_.compare(at_, std::strlen(word), word) == 0) {
        at_ += std::strlen(word);
        return true;
      }
    }
    static const std::regex number("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][-+]?[0-9]+)?");
    std::smatch match;
    const std::string rest = text_.substr(at_);
    if (!std::regex_search(rest, match, number)) {
      return false;
    }
    at_ += match.length(0);
    return true;
  }

  bool Object(std::map<std::string, std::string>* members) {
    if (!Eat('{')) {
      return false;
    }
    if (Eat('}')) {
      return true;
    }
    do {
      std::string name;
      const std::size_t start = (String(&name) && Eat(':')) ? at_ : std::string::npos;
      if (start == std::string::npos || !Value()) {
        return false;
      }
      if (members != nullptr) {
        (*members)[name] = text_.substr(start, at_ - start);
      }
    } while (Eat(','));
    return Eat('}');
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// Every line of `out` as a JSON object; a line that does not parse fails the test.
std::vector<std::map<std::string, std::string>> JsonLines(const std::string& out) {
  std::vector<std::map<std::string, std::string>> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto members = JsonObjectReader::Members(line);
    EXPECT_TRUE(members.has_value()) << "not a JSON object: " << line;
    if (members) {
      objects.push_back(*members);
    }
  }
  return objects;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Whether Python's reader takes every line of `out` as JSON, as a script's would.
bool PythonReadsJsonLines(const std::string& out, const fs::path& scratch) {
  std::ofstream(scratch, std::ios::binary) << out;
  const std::string command = "python3 -m json.tool --json-lines '" + scratch.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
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

  Result Run(std::vector<std::string> arguments, const Launch& launch = {}) {
    const auto out = launch.stdout_path.empty() ? dir_ / "out" : fs::path(launch.stdout_path);
    const auto err = dir_ / "err";
    const bool as_nobody = launch.other_user && IsRoot();
    arguments.insert(arguments.begin(), as_nobody ? FlashForOthers() : std::string(KERNO_FLASH_PATH));
    testing::StartCheck start;
    const pid_t child = ::fork();
    if (child == 0) {
      std::freopen("/dev/null", "r", stdin);
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(err.c_str(), "w", stderr);
      int pipe_ends[2];
      if (launch.stdout_reader_gone && ::pipe(pipe_ends) == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
      }
      for (const int fd : launch.closed) {
        ::close(fd);
      }
      for (const auto& [name, value] : launch.environment) {
        ::setenv(name.c_str(), value.c_str(), 1);
      }
      if (as_nobody && !testing::BecomeNobody()) {
        start.Fail(std::string("cannot become nobody: ") + std::strerror(errno));
      }
      testing::ExecProgram(arguments, &start);
    }
    const std::string not_started = start.Outcome();
    if (!not_started.empty()) {
      ADD_FAILURE() << "kerno-flash did not start" << (as_nobody ? " as nobody" : "") << ": " << not_started;
    }
    if (launch.meanwhile) {
      launch.meanwhile(child);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            launch.stdout_path.empty() ? Slurp(out) : "", Slurp(err)};
  }

  // A port that a program of another user may open, as a serial port of the dialout group is.
  static void OpenToOthers(const std::string& port) { ::chmod(port.c_str(), 0666); }

  // kerno-flash where nobody may start it: the build folder may be closed to other users.
  std::string FlashForOthers() {
    if (!folder_for_others_) {
      folder_for_others_.emplace();
      flash_for_others_ = folder_for_others_->Copy(KERNO_FLASH_PATH);
    }
    return flash_for_others_;
  }

  fs::path dir_;
  std::optional<testing::FolderForOthers> folder_for_others_;
  std::string flash_for_others_;
};

TEST_F(UploaderTest, UsageErrorsExitWith64AndOneLine) {
  const std::vector<std::vector<std::string>> cases = {{},
                                                       {"--port"},
                                                       {"--bogus"},
                                                       {"--port", "/dev/null"},
                                                       {"a.bin"},
                                                       {"--port", "x", "a.bin", "b.bin"},
                                                       {"--all", "--port", "x", "a.bin"},
                                                       {"--port", "x", "--port", "x", "a.bin"},
                                                       {"--list", "--all"},
                                                       {"--port=", "a.bin"},
                                                       {"--port", "", "a.bin"},
                                                       {"--list", "--trace", "t.log"}};
  for (const auto& arguments : cases) {
    const Result r = Run(arguments);
    EXPECT_EQ(r.exit_code, 64);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Run({"--help"}).exit_code, 0);
}

// One port under two names is one port given twice, not two runs fighting over it.
TEST_F(UploaderTest, OnePortSpeltTwoWaysIsGivenTwice) {
  sim::SimulatedDevice device;
  device.Start();
  const std::string port = device.PortName();  // /dev/pts/N
  const fs::path link = dir_ / "by-id-link";
  fs::create_symlink(port, link);
  for (const std::string& other : {port.substr(5), "/dev/../dev/" + port.substr(5), link.string()}) {
    SCOPED_TRACE(other);
    const Result r = Run({"--port", port, "--port", other, File("app.bin", 100)});
    EXPECT_EQ(r.exit_code, 64) << r.err;
    EXPECT_TRUE(Contains(r.err, "given twice (as " + port + ")")) << r.err;
  }
  EXPECT_EQ(device.Log().announce_frames, 0U);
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

// Whatever ends the program before a result exists, a script reads one JSON object: the
// message that stderr shows, the exit code and its meaning.
TEST_F(UploaderTest, EarlyFailuresAnswerWithOneJsonObject) {
  sim::SimulatedDevice device;
  device.Start();
  const std::string port = device.PortName();
  const std::string file = File("app.bin", 100);
  testing::PtyPair held;
  testing::OtherProgram holder;
  ASSERT_TRUE(holder.Takes(held.SlavePath()));
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  };
  const Case cases[] = {
      {{"--json", "--bogus"}, 64, "unknown option --bogus"},
      {{"--port", port, "--json"}, 64, "no file given"},
      {{"--json", "--port", port, (dir_ / "missing.bin").string()}, 66, "no such file"},
      {{"--json", "--port", port, File("empty.bin", 0)}, 66, "the file is empty"},
      {{"--json", "--port", "/dev/null", file}, 2, "cannot open '/dev/null': not a serial device"},
      {{"--json", "--port", "/dev/ptmx", file}, 2, "cannot open '/dev/ptmx': not a serial device"},
      // The console's aliases are named as the console, not as any terminal that is no serial line.
      {{"--json", "--port", "/dev/tty", file}, 2, "cannot open '/dev/tty': it is /dev/tty, the controlling terminal"},
      {{"--json", "--port", "/dev/console", file}, 2, "cannot open '/dev/console': it is the system console"},
      {{"--json", "--port", port, "--trace", (dir_ / "no-such-dir" / "wire.log").string(), file},
       73,
       "cannot write the trace to"},
      {{"--json", "--port", port, "--port", held.SlavePath(), "--trace", (dir_ / "wire.log").string(), file},
       64,
       "--trace logs one upload on one port"},
      {{"--json", "--port", port + " ", file}, 2, "cannot open '" + port + " ': no such device"},
      {{"--json", "--port", held.SlavePath(), file}, 2, "in use by another program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Result r = Run(c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(OneLine(r.out)) << r.out;
    EXPECT_EQ(r.out.rfind("{\"error\":\"", 0), 0U) << r.out;
    EXPECT_TRUE(Contains(JsonField(r.out, "error"), c.message)) << r.out;
    EXPECT_EQ(JsonField(r.out, "exit_code"), std::to_string(c.exit_code)) << r.out;
    EXPECT_EQ(JsonField(r.out, "meaning"), std::string("\"") + cli::ExitCodeMeaning(c.exit_code) + "\"");
  }
  // The empty file was refused before the port opened: the device never heard of it.
  EXPECT_EQ(device.Log().announce_frames, 0U);
}

TEST_F(UploaderTest, PassedUploadPrintsJsonAndExits0) {
  sim::SimulatedDevice device;
  device.Start();
  const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 300000)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "a device that answers at once leaves nothing to say";
  EXPECT_TRUE(OneLine(r.out)) << r.out;
  for (const char* field :
       {"\"sent\":300000", "\"reported_length\":300000", "\"port_error\":\"errNone\"", "\"failed_check\":null",
        "\"passed\":true", "\"pauses\":", "\"error\":null", "\"exit_code\":0"}) {
    EXPECT_NE(r.out.find(field), std::string::npos) << field << " in " << r.out;
  }
  EXPECT_EQ(r.out.find("\"reported_crc\":"), r.out.find("\"reported_crc\":\"$"));
}

// Progress steps every size / 100 bytes, and for 32768 bytes the last step comes before the last
// byte: the streaming time must still end at the last byte, not at the first XON. The stream's
// time comes from the device's pauses, which the uploader waits out without a bound, rather than
// from a device that reads at the line rate and so keeps the uploader under its 1 s bound for a
// write that takes nothing (met on a loaded machine when the device's thread waited for a core).
TEST_F(UploaderTest, StreamTimeRunsToTheLastByteWhateverTheProgressSteps) {
  sim::DeviceBehaviour slow;
  slow.pause_length = 50ms;
  sim::SimulatedDevice device(slow);
  device.Start();
  const Result r = Run({"--json", "--port", device.PortName(), File("steps.bin", 32768)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_GT(std::stod(JsonField(r.out, "stream_seconds")), 0.0) << r.out;
}

// --pace paces only a UART or a USB-serial adapter: a pseudo-terminal takes data at its reader's
// pace, so the upload goes as it would without the option, on one port and on several. What is
// checked is the stream time a paced upload cannot beat: 300000 bytes at 97% of 115200 baud take
// 26.8 s. On a loaded machine a thread that asks for a core may wait half a second for it, so
// the devices keep the time spent waiting on their threads small: they pause once, after the
// handshake (a pause every 4 KiB is 73 round trips through two late-woken threads), and wait
// far longer than their usual 2 s for a host that only had no core before they give up on it.
TEST_F(UploaderTest, PaceLeavesAPseudoTerminalUnpaced) {
  const Change unhurried = [](sim::DeviceBehaviour& d) {
    d.pause_every = 0;
    d.abandon_after = 30s;
  };
  const auto first = StartedDevice(unhurried);
  const auto second = StartedDevice(unhurried);
  const std::string file = File("paced.bin", 300000);
  for (const auto& ports :
       {std::vector<std::string>{first->PortName()}, std::vector<std::string>{first->PortName(), second->PortName()}}) {
    std::vector<std::string> arguments = {"--pace", "--json"};
    for (const auto& port : ports) {
      arguments.insert(arguments.end(), {"--port", port});
    }
    arguments.push_back(file);
    const Result r = Run(arguments);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // One line for each port.
    std::istringstream lines(r.out);
    std::size_t results = 0;
    for (std::string line; std::getline(lines, line); ++results) {
      EXPECT_LT(std::stod(JsonField(line, "stream_seconds")), 20.0) << line;
    }
    EXPECT_EQ(results, ports.size()) << r.out;
  }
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
    Change change;
    int exit_code;
    const char* json;
  };
  const Case cases[] = {
      {"never pauses", [](auto& d) { d.pauses = false; }, 1, "\"failed_check\":\"pause\""},
      {"wrong length", [](auto& d) { d.length_error = -1; }, 1, "\"failed_check\":\"length\""},
      {"wrong crc", [](auto& d) { d.crc_error = 0x80000000U; }, 1, "\"failed_check\":\"crc\""},
      // Right after the handshake: the pseudo-terminal buffers more than this whole image.
      {"hang-up", [](auto& d) { d.hang_up_after = 0; }, 2, "\"port_error\":\"errStatus\""},
      // The link failed before the device could check anything: no check is to blame.
      {"hang-up, no check", [](auto& d) { d.hang_up_after = 0; }, 2, "\"failed_check\":null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto device = StartedDevice(c.change);
    const Result r = Run({"--json", "--port", device->PortName(), File("app.bin", 5000)});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.out.find(c.json), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"passed\":false"), std::string::npos) << r.out;
    EXPECT_EQ(JsonField(r.out, "exit_code"), std::to_string(c.exit_code)) << r.out;
  }
}

// A device that confirms the image and hangs up a moment later, before the report's quiet has
// passed. The link failed, so the run fails with 2; the message says that the device had the
// image, and what the system said of the call that met the hang-up.
TEST_F(UploaderTest, ImageConfirmedBeforeTheHangUpFailsTheLinkAndSaysSo) {
  const auto hangs_up_after_its_report = [](sim::DeviceBehaviour& d) { d.hang_up_after_report = 200ms; };
  const std::string file = File("app.bin", 5000);
  const std::string confirmed = "the device had confirmed the image before the port failed";
  const std::string system_error = "system error " + std::to_string(EIO) + ": " + std::strerror(EIO);

  const auto json_device = StartedDevice(hangs_up_after_its_report);
  const Result json = Run({"--json", "--port", json_device->PortName(), file});
  EXPECT_EQ(json.exit_code, 2) << json.err;
  EXPECT_EQ(JsonField(json.out, "passed"), "false") << json.out;
  EXPECT_EQ(JsonField(json.out, "reported_length"), "5000") << json.out;
  EXPECT_EQ(JsonField(json.out, "failed_check"), "null") << json.out;
  EXPECT_EQ(JsonField(json.out, "port_error"), "\"errStatus\"") << json.out;
  EXPECT_TRUE(Contains(json.out, "\"system_error\":{\"code\":" + std::to_string(EIO) + ",\"text\":\"" +
                                     std::strerror(EIO) + "\"}"))
      << json.out;
  EXPECT_TRUE(Contains(JsonField(json.out, "error"), confirmed)) << json.out;

  const auto text_device = StartedDevice(hangs_up_after_its_report);
  const Result text = Run({"--port", text_device->PortName(), file});
  EXPECT_EQ(text.exit_code, 2) << text.err;
  EXPECT_EQ(text.err,
            "kerno-flash: link failure (errStatus): the port's status cannot be read: the device was "
            "disconnected or hung up (" +
                system_error + "); " + confirmed + "\n");
  EXPECT_EQ(text.out.rfind("FAILED: ", 0), 0U) << text.out;
  EXPECT_TRUE(Contains(text.out.substr(0, text.out.find('\n')), confirmed)) << text.out;
  EXPECT_TRUE(Contains(text.out, "\n  device: 5000 bytes, CRC-32 $")) << text.out;
}

// A write that the system refuses, as it does to an adapter pulled in the middle of the image:
// its errno and words go with the link failure into the message, the JSON and the trace.
TEST_F(UploaderTest, WriteFailureKeepsTheSystemsErrorWithIt) {
  const std::string file = File("app.bin", 20000);
  const std::string trace = (dir_ / "trace.log").string();
  Launch launch;
  // An instrumented uploader checks that its sanitizer's runtime is loaded first; here it is not.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  launch.environment = {{"LD_PRELOAD", KERNO_FAILING_WRITE_PATH},
                        {"KERNO_FAILING_WRITE_AFTER", "2000"},
                        {"KERNO_FAILING_WRITE_ERRNO", std::to_string(ENXIO)},
                        {"ASAN_OPTIONS",
                         std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"}};
  const std::string system_error = "system error " + std::to_string(ENXIO) + ": " + std::strerror(ENXIO);

  sim::SimulatedDevice json_device;
  json_device.Start();
  const Result json = Run({"--json", "--trace", trace, "--port", json_device.PortName(), file}, launch);
  EXPECT_EQ(json.exit_code, 2) << json.err;
  EXPECT_EQ(JsonField(json.out, "port_error"), "\"errWrite\"") << json.out;
  EXPECT_TRUE(Contains(json.out, "\"system_error\":{\"code\":" + std::to_string(ENXIO) + ",\"text\":\"" +
                                     std::strerror(ENXIO) + "\"}"))
      << json.out;
  EXPECT_TRUE(Contains(JsonField(json.out, "error"), "(" + system_error + ")")) << json.out;
  std::ifstream in(trace);
  std::string verdict;
  for (std::string line; std::getline(in, line);) {
    verdict = line;
  }
  EXPECT_TRUE(
      verdict.ends_with(" port_error=errWrite system_error=" + std::to_string(ENXIO) + " " + std::strerror(ENXIO)))
      << verdict;

  sim::SimulatedDevice text_device;
  text_device.Start();
  const Result text = Run({"--port", text_device.PortName(), file}, launch);
  EXPECT_EQ(text.exit_code, 2) << text.err;
  EXPECT_EQ(text.err,
            "kerno-flash: link failure (errWrite): a write to the port failed: the device was "
            "disconnected or stopped taking data (" +
                system_error + ")\n");
}

// A report that never came is not a report of zeros; streaming that happened is counted. A
// silent device takes the whole silence bound, so each case and form is a test of its own that
// ctest can run beside the others.
struct NoReportCase {
  const char* name;
  Change change;
  bool json;
};

std::ostream& operator<<(std::ostream& out, const NoReportCase& c) { return out << c.name; }

class UploaderNoReport : public UploaderTest, public ::testing::WithParamInterface<NoReportCase> {};

TEST_P(UploaderNoReport, ShowsAsNoReport) {
  const NoReportCase& c = GetParam();
  const auto device = StartedDevice(c.change);
  std::vector<std::string> arguments{"--port", device->PortName(), File("app.bin", 20000)};
  if (c.json) {
    arguments.insert(arguments.begin(), "--json");
  }
  const Result r = Run(arguments);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  if (c.json) {
    EXPECT_EQ(JsonField(r.out, "reported_length"), "null") << r.out;
    EXPECT_EQ(JsonField(r.out, "reported_crc"), "null") << r.out;
    EXPECT_EQ(JsonField(r.out, "failed_check"), "null") << r.out;
    EXPECT_GT(std::stod(JsonField(r.out, "stream_seconds")), 0.0) << r.out;
  } else {
    EXPECT_TRUE(Contains(r.out, "\n  device: did not report\n")) << r.out;
    EXPECT_FALSE(Contains(r.out, "$00000000")) << r.out;
    // What was sent is a count; the CRC shown is the file's, next to the file's size.
    EXPECT_TRUE(Contains(r.out, "\n  file:   20000 bytes, CRC-32 $")) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  sent:   [0-9]+ bytes\n"))) << r.out;
  }
}

void SilentAfterTheClosingXon(sim::DeviceBehaviour& d) { d.send_report = false; }

// Paced, so the half that goes out takes measurable time before the line drops.
void HangUpHalfWay(sim::DeviceBehaviour& d) {
  d.baud = 115200;
  d.hang_up_after = 10000;
}

INSTANTIATE_TEST_SUITE_P(
    Uploader, UploaderNoReport,
    ::testing::Values(NoReportCase{"closing_XON_then_silence_JSON", SilentAfterTheClosingXon, true},
                      NoReportCase{"closing_XON_then_silence_text", SilentAfterTheClosingXon, false},
                      NoReportCase{"hang_up_half_way_JSON", HangUpHalfWay, true},
                      NoReportCase{"hang_up_half_way_text", HangUpHalfWay, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every signal that ends a run releases the port: no exclusive flag, no lock. A supervisor such
// as timeout(1) signals the process and then its group, so the same signal arrives twice.
TEST_F(UploaderTest, EverySignalEndsTheRunAndLeavesThePortFree) {
  struct Case {
    const char* name;
    int signal;
    int repeats;
  };
  const Case cases[] = {{"SIGINT", SIGINT, 1},
                        {"SIGTERM", SIGTERM, 1},
                        {"SIGHUP", SIGHUP, 1},
                        {"SIGQUIT", SIGQUIT, 1},
                        {"SIGTERM twice", SIGTERM, 2},
                        {"SIGHUP twice", SIGHUP, 2},
                        {"SIGINT, then SIGTERM", SIGINT, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::DeviceBehaviour behaviour;
    behaviour.answer_announce = false;
    sim::SimulatedDevice device(behaviour);
    device.Start();
    const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 1000)}, Meanwhile([&](pid_t uploader) {
                           AwaitAnnounce(device);
                           ::kill(uploader, c.signal);
                           for (int i = 1; i < c.repeats; ++i) {
                             ::kill(uploader, c.signal);
                           }
                           if (c.repeats < 0) {
                             ::kill(uploader, SIGTERM);
                           }
                         }));
    EXPECT_EQ(r.exit_code, 130) << r.err;
    EXPECT_TRUE(OneLine(r.out)) << r.out;
    EXPECT_EQ(JsonField(r.out, "exit_code"), "130") << r.out;
    EXPECT_EQ(JsonField(r.out, "error"), "\"interrupted; the port was released\"") << r.out;
    // A signal that a loaded machine delivers later than a second after the start finds the
    // notice of the silent device said already.
    static const std::regex said(
        "(kerno-flash: waiting for the device on '[^\n]*' to answer [^\n]*; Ctrl-C stops\n)?"
        "kerno-flash: interrupted; the port was released\n");
    EXPECT_TRUE(std::regex_match(r.err, said)) << r.err;
    EXPECT_TRUE(testing::PortIsFree(device.PortName())) << "the port must be free again";
  }
}

// A run that streams to a device that never pauses looks at no flag; a second signal later
// than the first ends it at once, and still leaves the port free.
TEST_F(UploaderTest, ALaterSecondSignalEndsAStuckRunAtOnceAndFreesThePort) {
  sim::DeviceBehaviour behaviour;
  behaviour.pauses = false;
  behaviour.baud = 9600;  // the whole image would take some 20 s
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 20000)}, Meanwhile([&](pid_t uploader) {
                         EXPECT_TRUE(Await([&] { return device.Log().image.size() >= 64; }));
                         ::kill(uploader, SIGTERM);
                         std::this_thread::sleep_for(700ms);
                         ::kill(uploader, SIGTERM);
                       }));
  EXPECT_EQ(r.exit_code, 130) << r.err;
  EXPECT_TRUE(OneLine(r.out)) << r.out;
  EXPECT_EQ(JsonField(r.out, "exit_code"), "130") << r.out;
  EXPECT_LT(device.Log().image.size(), 20000U);
  EXPECT_TRUE(testing::PortIsFree(device.PortName())) << "the port must be free again";
}

// Whether the process has blocked SIGINT and SIGTERM, which it does before it touches a port so
// that one thread of its own takes them; false once it has ended. Starting a thread blocks every
// signal for a moment: SIGUSR1 tells that apart.
bool TakesEndingSignalsItself(pid_t process) {
  const std::string status = Slurp("/proc/" + std::to_string(process) + "/status");
  const auto at = status.find("SigBlk:");
  if (at == std::string::npos) {
    return false;
  }
  const unsigned long long blocked = std::stoull(status.substr(at + 7), nullptr, 16);
  const auto is_blocked = [&](int signal) { return (blocked >> (signal - 1) & 1) != 0; };
  return is_blocked(SIGINT) && is_blocked(SIGTERM) && !is_blocked(SIGUSR1);
}

bool Ended(pid_t process) {
  return Slurp("/proc/" + std::to_string(process) + "/stat").find(") Z ") != std::string::npos;
}

// The listing and --all's probes each set a port's exclusive flag for a moment; signals that
// keep arriving from the moment the program takes them (a repeat well after the first among
// them) end it by its own code, with no flag left behind on any port.
TEST_F(UploaderTest, SignalsDuringTheProbesEndTheProgramAndLeaveEveryPortFree) {
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  sim::DeviceBehaviour silent;
  silent.answer_announce = false;
  for (int i = 0; i < 12; ++i) {
    devices.push_back(std::make_unique<sim::SimulatedDevice>(silent));
    devices.back()->Start(true);  // listed
  }
  const std::string file = File("app.bin", 1000);
  struct Case {
    std::vector<std::string> arguments;
    bool may_pass;  // a listing may be done before the first signal
  };
  const Case cases[] = {{{"--list"}, true}, {{"--list", "--json"}, true}, {{"--all", file}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments.back());
    const Result r = Run(c.arguments, Meanwhile([&](pid_t uploader) {
                           EXPECT_TRUE(Await([&] { return TakesEndingSignalsItself(uploader) || Ended(uploader); }));
                           const auto until = std::chrono::steady_clock::now() + 3s;
                           while (!Ended(uploader) && std::chrono::steady_clock::now() < until) {
                             ::kill(uploader, SIGTERM);
                             std::this_thread::sleep_for(1ms);
                           }
                         }));
    EXPECT_TRUE(r.exit_code == 130 || (c.may_pass && r.exit_code == 0)) << r.exit_code << " " << r.err;
    for (const auto& device : devices) {
      EXPECT_TRUE(testing::PortIsFree(device->PortName())) << device->PortName();
    }
  }
}

// The uploader held at one step of a port's open or close (`ioctl` is TIOCEXCL: the flag just
// set, the port not yet guarded; TIOCNXCL: the port unguarded, the flag not yet cleared). A
// signal, then a second one after the grace, end it there; the port must be left free. An upload
// that had passed may still win the race to the end once the step is let go.
struct HeldStepCase {
  const char* name;
  const char* ioctl;
  bool device_answers;  // the upload runs to its end (and passes), where the port is closed
};

class UploaderHeldStep : public UploaderTest, public ::testing::WithParamInterface<HeldStepCase> {};

TEST_P(UploaderHeldStep, SecondSignalThereLeavesThePortFree) {
  sim::DeviceBehaviour behaviour;
  behaviour.answer_announce = GetParam().device_answers;
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const std::string mark = File("held", 0);
  fs::remove(mark);
  Launch launch = Meanwhile([&](pid_t uploader) {
    ASSERT_TRUE(Await([&] { return fs::exists(mark); }, 20s)) << "the uploader never reached the held step";
    ::kill(uploader, SIGINT);
    std::this_thread::sleep_for(700ms);
    ::kill(uploader, SIGTERM);
  });
  // An instrumented uploader checks that its sanitizer's runtime is loaded first; here it is not.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  launch.environment = {{"LD_PRELOAD", KERNO_HELD_IOCTL_PATH},
                        {"KERNO_HELD_IOCTL", GetParam().ioctl},
                        {"KERNO_HELD_MARK", mark},
                        {"KERNO_HELD_MILLISECONDS", "2000"},
                        {"ASAN_OPTIONS",
                         std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"}};
  const Result r = Run({"--port", device.PortName(), File("app.bin", 1000)}, launch);
  EXPECT_TRUE(r.exit_code == 130 || (GetParam().device_answers && r.exit_code == 0)) << r.exit_code << " " << r.err;
  EXPECT_TRUE(testing::PortIsFree(device.PortName())) << "the port must be free again";
}

INSTANTIATE_TEST_SUITE_P(Uploader, UploaderHeldStep,
                         ::testing::Values(HeldStepCase{"opened_not_yet_guarded", "TIOCEXCL", false},
                                           HeldStepCase{"unguarded_not_yet_closed", "TIOCNXCL", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// kill -9 leaves the terminal's exclusive flag set while the device keeps its end open; the
// lock went with the process, so the flag is known to be stale.
TEST_F(UploaderTest, PortOfAKilledUploaderIsListedAndOpensAgainAsRoot) {
  if (!IsRoot()) {
    GTEST_SKIP() << "only root may take over a stale exclusive flag";
  }
  sim::DeviceBehaviour behaviour;
  behaviour.answer_announce = false;
  sim::SimulatedDevice device(behaviour);
  device.Start(true);
  const std::string file = File("app.bin", 1000);
  const auto kill_when_announcing = [&](int signal) {
    return Meanwhile([&, signal](pid_t uploader) {
      AwaitAnnounce(device);
      ::kill(uploader, signal);
    });
  };
  EXPECT_EQ(Run({"--port", device.PortName(), file}, kill_when_announcing(SIGKILL)).exit_code, 128 + SIGKILL);

  const Result listed = Run({"--list"});
  EXPECT_EQ(listed.out, device.PortName() + "  simulated device\n") << listed.err;
  const std::uint32_t frames_before = device.Log().announce_frames;
  const Result again = Run({"--port", device.PortName(), file}, Meanwhile([&](pid_t uploader) {
                             EXPECT_TRUE(Await([&] { return device.Log().announce_frames > frames_before; }));
                             ::kill(uploader, SIGINT);
                           }));
  EXPECT_EQ(again.exit_code, 130) << again.err;
  EXPECT_TRUE(testing::PortIsFree(device.PortName()));
}

TEST_F(UploaderTest, StaleExclusiveFlagIsTakenOverAsRootAndNamedForOthers) {
  sim::SimulatedDevice device;
  device.Start();
  OpenToOthers(device.PortName());
  const std::string file = File("app.bin", 5000);
  testing::LeaveStaleExclusiveFlag(device.PortName());

  const Result other = Run({"--port", device.PortName(), file}, AsOtherUser());
  EXPECT_EQ(other.exit_code, 2) << other.err;
  EXPECT_EQ(other.err, "kerno-flash: cannot open '" + device.PortName() +
                           "': a program that was killed left the port locked; unplug and replug the device "
                           "(or restart the program on its other end), or open it once as root to clear the lock\n");

  if (IsRoot()) {
    const Result root = Run({"--port", device.PortName(), file});
    EXPECT_EQ(root.exit_code, 0) << root.err << root.out;
    EXPECT_TRUE(testing::PortIsFree(device.PortName()));
  }
}

TEST_F(UploaderTest, PortHeldByALiveProgramIsInUseForEveryone) {
  sim::SimulatedDevice device;
  device.Start();
  OpenToOthers(device.PortName());
  testing::OtherProgram holder;
  ASSERT_TRUE(holder.Takes(device.PortName()));
  for (const bool other_user : {false, true}) {
    SCOPED_TRACE(other_user ? "another user" : "this user");
    const Result r = Run({"--port", device.PortName(), File("app.bin", 100)}, AsOtherUser(other_user));
    EXPECT_EQ(r.exit_code, 2);
    const std::string in_use = "kerno-flash: cannot open '" + device.PortName() +
                               "': the port is in use by another program";
    EXPECT_EQ(r.err.rfind(in_use, 0), 0U) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    // The holder is this test's process; only its own user may see which program that is.
    if (!other_user) {
      EXPECT_TRUE(Contains(r.err, " (pid " + std::to_string(::getpid()) + ")")) << r.err;
    }
  }
}

// A program that reads the port without the exclusive flag or the lock (cat), or that sets the
// flag without the lock, is alive and takes bytes meant for the upload: the port is not listed
// and is refused, naming the program by its whole path, while the simulator's own hold on its
// port never counts.
TEST_F(UploaderTest, PortReadByAnotherLiveProgramIsNeitherListedNorOpened) {
  const fs::path long_name = dir_ / "a-reader-with-a-long-name";
  fs::create_symlink("/bin/cat", long_name);
  struct Case {
    const char* name;
    std::string program;
    bool exclusive_flag;
  };
  const Case cases[] = {
      {"cat", "/bin/cat", false},
      {"a name longer than the kernel keeps", long_name.string(), false},
      {"the exclusive flag without the lock", "/bin/cat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimulatedDevice device;
    device.Start(true);
    ASSERT_EQ(Run({"--list"}).out, device.PortName() + "  simulated device\n");
    const testing::ReaderProcess reader(device.PortName(), c.program, c.exclusive_flag);
    EXPECT_EQ(Run({"--list"}).out, "");
    const Result r = Run({"--port", device.PortName(), File("app.bin", 1000)});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_TRUE(
        Contains(r.err, "in use by another program: " + c.program + " (pid " + std::to_string(reader.pid()) + ")"))
        << r.err;
    EXPECT_EQ(device.Log().announce_frames, 0U);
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

// Without a terminal, too, a silent device is announced on stderr once, with the port's name.
TEST_F(UploaderTest, SilentDeviceIsNamedOnceOnStderr) {
  sim::DeviceBehaviour behaviour;
  behaviour.answer_announce = false;
  sim::SimulatedDevice device(behaviour);
  device.Start();
  const std::string waiting = "kerno-flash: waiting for the device on '" + device.PortName() + "' to answer";
  const auto err = dir_ / "err";
  const Result r = Run({"--port", device.PortName(), File("app.bin", 1000)}, Meanwhile([&](pid_t uploader) {
                         EXPECT_TRUE(Await([&] { return Contains(Slurp(err), waiting); }));
                         std::this_thread::sleep_for(300ms);
                         ::kill(uploader, SIGTERM);
                       }));
  EXPECT_EQ(r.exit_code, 130);
  EXPECT_EQ(r.err.find(waiting), r.err.rfind(waiting)) << r.err;
  EXPECT_EQ(r.err.rfind(waiting, 0), 0U) << r.err;
}

// Started without stderr (2>&-) or without any standard stream, the uploader must not open the
// port as one of them: its "waiting for the device" line would go down the line.
TEST_F(UploaderTest, MissingStandardStreamsNeverBecomeThePort) {
  const std::vector<std::vector<int>> cases = {{STDERR_FILENO}, {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
  for (const auto& closed : cases) {
    SCOPED_TRACE(closed.size());
    testing::PtyPair line;
    std::vector<std::uint8_t> received;
    Launch launch = Meanwhile([&](pid_t uploader) {
      // The first byte, however long a loaded machine takes to start the uploader, then on past
      // the 1 s after which the silent device is named.
      received = line.Receive(1, 30s);
      const std::vector<std::uint8_t> rest = line.Receive(4096, 1500ms);
      received.insert(received.end(), rest.begin(), rest.end());
      ::kill(uploader, SIGTERM);
    });
    launch.closed = closed;
    const Result r = Run({"--port", line.SlavePath(), File("app.bin", 1000)}, launch);
    EXPECT_EQ(r.exit_code, 130);
    const AnnounceFrame frame = MakeAnnounceFrame(1000);
    ASSERT_FALSE(received.empty());
    for (std::size_t i = 0; i < received.size(); ++i) {
      ASSERT_EQ(received[i], frame[i % frame.size()]) << "byte " << i << " is no announce frame's";
    }
  }
}

// `passed` says what the exit code says, and a check is only blamed when the device reported:
// without a report the link or a stop ended the run, whatever the engine's verdict holds.
TEST(OutcomeJson, PassedFollowsTheExitCodeAndOnlyAReportBlamesACheck) {
  struct Case {
    const char* name;
    bool reported;
    FailedCheck failed;
    LinkStatus port_error;
    bool interrupted;
    const char* passed;
    const char* failed_check;
  };
  const Case cases[] = {
      {"correct", true, FailedCheck::None, errNone, false, "true", "null"},
      {"wrong CRC", true, FailedCheck::Crc, errNone, false, "false", "\"crc\""},
      {"correct report, then Ctrl-C", true, FailedCheck::None, errNone, true, "false", "null"},
      {"correct report, then a hang-up", true, FailedCheck::None, errStatus, false, "false", "null"},
      {"wrong CRC, then Ctrl-C", true, FailedCheck::Crc, errClosing, true, "false", "\"crc\""},
      {"hang-up at byte 0", false, FailedCheck::Crc, errStatus, false, "false", "null"},
      {"no report", false, FailedCheck::Length, errNoData, false, "false", "null"},
      {"stopped in the handshake", false, FailedCheck::Pause, errClosing, true, "false", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cli::RunOutcome outcome;
    outcome.verdict.reported = c.reported;
    outcome.verdict.failed = c.failed;
    outcome.link.status = c.port_error;
    outcome.interrupted = c.interrupted;
    const std::string json = cli::OutcomeJson(outcome);
    EXPECT_EQ(JsonField(json, "passed"), c.passed) << json;
    EXPECT_EQ(JsonField(json, "failed_check"), c.failed_check) << json;
    EXPECT_EQ(JsonField(json, "passed") == "true", JsonField(json, "exit_code") == "0") << json;
  }
}

// A Ctrl-C that comes after the device's correct report still ends the run as interrupted; the
// JSON must not call it a pass.
TEST_F(UploaderTest, InterruptAfterTheReportIsNoPass) {
  std::string all_json;
  for (int round = 0; round < 3; ++round) {
    sim::SimulatedDevice device;
    device.Start();
    const Result r = Run({"--json", "--port", device.PortName(), File("app.bin", 3000)}, Meanwhile([&](pid_t uploader) {
                           Await([&] { return device.Log().uploads_completed == 1; });
                           ::kill(uploader, SIGINT);
                         }));
    EXPECT_EQ(JsonField(r.out, "passed") == "true", r.exit_code == 0) << r.out;
    EXPECT_EQ(JsonField(r.out, "exit_code"), std::to_string(r.exit_code)) << r.out;
    all_json += r.out;
  }
  EXPECT_TRUE(PythonReadsJsonLines(all_json, dir_ / "out.json")) << all_json;
}

// Names come from the user and from the hardware in any bytes: the JSON stays JSON (UTF-8, no
// raw control characters) and the text stays on its lines without escape sequences.
TEST_F(UploaderTest, NamesInAnyBytesStayValidJsonAndPlainText) {
  const std::string latin1 = (dir_ /
                              "f\xE9"
                              "e.bin")
                                 .string();  // "fée" in Latin-1
  std::ofstream(latin1) << "x";
  const std::vector<std::vector<std::string>> runs = {
      {"--json", "--port", (dir_ / "tty\xFF\xFE").string(), File("app.bin", 10)},
      {"--json", "--port", "/dev/null", latin1},
      {"--json", "--port", "/dev/null", (dir_ / "missing-\xC3(.bin").string()},
      {"--json", "--port", "a\x1B[2Jb", "--", (dir_ / "\xED\xA0\x80.bin").string()},
  };
  std::string all_json;
  for (const auto& arguments : runs) {
    const Result r = Run(arguments);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(JsonLines(r.out).size(), 1U) << r.out;
    all_json += r.out;
  }

  testing::FakeSysfs machine;
  testing::PtyPair adapter;
  machine.Plug("ttyUSB0", adapter.SlavePath());
  machine.SetAdapterString("product", "FT232R\x1B[31m\a \xFF");
  const Result json = Run({"--list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  all_json += json.out;
  EXPECT_TRUE(PythonReadsJsonLines(all_json, dir_ / "out.json")) << all_json;
  const Result text = Run({"--list"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_TRUE(Contains(text.out, "FT232R\\x1B[31m\\x07 ")) << text.out;
  EXPECT_EQ(std::count_if(text.out.begin(), text.out.end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }), 0)
      << text.out;
}

TEST_F(UploaderTest, RelativePortNameIsLookedUpUnderDev) {
  sim::SimulatedDevice device;
  device.Start();
  ASSERT_EQ(device.PortName().rfind("/dev/", 0), 0U);
  const Result r = Run({"--port", device.PortName().substr(5), File("app.bin", 3000)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("PASSED\n  file:   3000 bytes, CRC-32 $", 0), 0U) << r.out;
}

// A result that does not reach stdout is lost to the script: that is an I/O error of its own.
TEST_F(UploaderTest, OutputThatCannotBeWrittenExitsWith74) {
  sim::SimulatedDevice device;
  device.Start(true);
  const std::string file = File("app.bin", 3000);
  const std::vector<std::vector<std::string>> cases = {{"--json", "--port", device.PortName(), file},
                                                       {"--list"},
                                                       {"--list", "--json"},
                                                       {"--help"},
                                                       {"--json", "--bogus"}};
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    const Result r = Run(arguments, StdoutTo("/dev/full"));
    EXPECT_EQ(r.exit_code, 74);
    EXPECT_TRUE(Contains(r.err, "kerno-flash: cannot write the result to stdout: ")) << r.err;
  }
  const Result r = Run({"--list", "--json"}, StdoutReaderGone());
  EXPECT_EQ(r.exit_code, 74);
  EXPECT_EQ(r.err, "kerno-flash: cannot write the result to stdout: Broken pipe\n");
}

TEST_F(UploaderTest, ListShowsRunningSimulatedDevices) {
  sim::SimulatedDevice device;
  device.Start(true);
  const Result r = Run({"--list"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, device.PortName() + "  simulated device\n");
  EXPECT_EQ(Run({"--list", "--json"}).out,
            "[{\"name\":\"" + device.PortName() +
                "\",\"description\":\"simulated device\",\"driver\":null,\"manufacturer\":null,\"product\":null,"
                "\"serial_number\":null,\"vid\":null,\"pid\":null,\"by_id\":null,\"latency_timer_ms\":null}]\n");
}

TEST_F(UploaderTest, EmptyListInJsonIsAnEmptyArray) {
  const Result r = Run({"--list", "--json"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "[]\n");
}

std::string SourceFile(const std::string& path) { return Slurp(fs::path(KERNO_SOURCE_DIR) / path); }

// The text with its markup left out (Markdown's list marks, a man page's request lines and
// escapes) and every run of white space one space, so that the same sentences compare equal
// however each document breaks and marks them.
std::string PlainText(const std::string& text) {
  std::string plain;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".")) {
      line = "\n";
    } else if (line.starts_with("  - ") || line.starts_with("- ")) {
      line = "\n" + line.substr(line.find("- ") + 2);
    }
    plain += line + ' ';
  }
  plain = std::regex_replace(plain, std::regex("\\\\-"), "-");
  plain = std::regex_replace(plain, std::regex(" +"), " ");
  return std::regex_replace(plain, std::regex(" ?\n ?"), "\n");
}

// The waits as a list: the items of the part of `text` from `start` to `end`.
std::vector<std::string> Waits(const std::string& text, const std::string& start, const std::string& end) {
  const auto from = text.find(start);
  const auto to = text.find(end, from);
  EXPECT_NE(from, std::string::npos) << start;
  EXPECT_NE(to, std::string::npos) << end;
  if (from == std::string::npos || to == std::string::npos) {
    return {};
  }
  std::vector<std::string> items;
  std::istringstream lines(PlainText(text.substr(from + start.size(), to - from - start.size())));
  for (std::string item; std::getline(lines, item);) {
    if (!item.empty() && item != " ") {
      items.push_back(item);
    }
  }
  return items;
}

// The README's table, the help text and the JSON meanings tell a script the same thing.
TEST_F(UploaderTest, ExitCodesMatchTheReadmeAndTheHelp) {
  const std::string readme = SourceFile("README.md");
  const std::string help = Run({"--help"}).out;
  const std::regex table_row("\n\\| ([0-9]+) \\| ([^|]+) \\|");
  for (auto row = std::sregex_iterator(readme.begin(), readme.end(), table_row); row != std::sregex_iterator(); ++row) {
    SCOPED_TRACE((*row)[1].str());
    EXPECT_EQ((*row)[2].str(), cli::ExitCodeMeaning(std::stoi((*row)[1].str())));
  }
  for (const int code : {cli::kExitPassed, cli::kExitVerdictFailed, cli::kExitLinkFailure, cli::kExitUsage,
                         cli::kExitNoInput, cli::kExitCannotCreate, cli::kExitOutputFailure, cli::kExitInterrupted}) {
    EXPECT_TRUE(Contains(readme, "\n| " + std::to_string(code) + " | ")) << code;
    EXPECT_TRUE(std::regex_search(help, std::regex("[ :]" + std::to_string(code) + " [a-z]"))) << code;
  }
}

// The README names every link status that `port_error` can hold, and no other.
TEST_F(UploaderTest, ReadmeListsTheNamesOfTheLinkStatuses) {
  const std::string readme = SourceFile("README.md");
  const std::string lead = "`port_error` names the link status (";
  const auto from = readme.find(lead);
  ASSERT_NE(from, std::string::npos);
  const std::string list = readme.substr(from + lead.size(), readme.find(')', from) - from - lead.size());
  std::string names;
  // Every code that has a name: a status added later is missed by no bound written here.
  for (int code = 0; std::string(LinkStatusName(static_cast<LinkStatus>(code))) != "unknown"; ++code) {
    names += std::string(names.empty() ? "" : ", ") + "`" + LinkStatusName(static_cast<LinkStatus>(code)) + "`";
  }
  EXPECT_EQ(std::regex_replace(list, std::regex("\\s+"), " "), names);
}

// The help writes its waits from the bounds the run keeps; the README and the man page must say
// the same, so a bound changed in the code shows here until both documents follow.
TEST_F(UploaderTest, ReadmeAndManPageListTheWaitsOfTheHelp) {
  const std::string help = Run({"--help"}).out;
  const std::string readme = SourceFile("README.md");
  const std::vector<std::string> waits = Waits(help, "\nwaits:\n", "\n\n");
  EXPECT_EQ(waits.size(), 6U);
  // The README may say more of a wait after the sentences the help gives.
  const std::vector<std::string> in_readme = Waits(readme, "the man page list them:\n", "\n###");
  ASSERT_EQ(in_readme.size(), waits.size());
  for (std::size_t i = 0; i < waits.size(); ++i) {
    EXPECT_TRUE(in_readme[i].starts_with(waits[i])) << in_readme[i] << "\nis not\n" << waits[i];
  }
  EXPECT_EQ(Waits(SourceFile("docs/man/kerno-flash.1.in"), ".SH WAITS\n", "\n.SH "), waits);
}

// Several devices flashed in one run: every port gets its own verdict and link status, one
// failing port does not stop the others, and the exit code sums them up.
TEST_F(UploaderTest, SeveralPortsAtOnceEachWithItsOwnResult) {
  struct Case {
    const char* name;
    std::vector<Change> devices;
    int exit_code;
    std::vector<int> exit_codes;  // per device
  };
  const auto good = [](sim::DeviceBehaviour&) {};
  const Case cases[] = {
      {"all pass", {good, good, good}, 0, {0, 0, 0}},
      {"a wrong CRC among them", {good, [](auto& d) { d.crc_error = 0x10; }, good}, 1, {0, 1, 0}},
      // Paced, so the others are still streaming when the line drops.
      {"a hang-up among them",
       {[](auto& d) { d.baud = 230400; },
        [](auto& d) {
          d.baud = 230400;
          d.hang_up_after = 10000;
        },
        [](auto& d) { d.baud = 230400; }},
       2,
       {0, 2, 0}},
  };
  const std::string file = File("app.bin", 20000);
  for (const auto& c : cases) {
    for (const bool json : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (json ? " (JSON)" : " (text)"));
      std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
      std::vector<std::string> arguments;
      for (const auto change : c.devices) {
        devices.push_back(StartedDevice(change));
        arguments.insert(arguments.end(), {"--port", devices.back()->PortName()});
      }
      arguments.push_back(file);
      if (json) {
        arguments.insert(arguments.begin(), "--json");
      }
      const Result r = Run(arguments);
      EXPECT_EQ(r.exit_code, c.exit_code) << r.err << r.out;
      for (std::size_t i = 0; i < devices.size(); ++i) {
        const bool passed = c.exit_codes[i] == 0;
        // The others finish whatever one of them does.
        EXPECT_EQ(devices[i]->Log().uploads_completed, c.exit_codes[i] == 2 ? 0U : 1U);
        if (!passed) {
          EXPECT_TRUE(Contains(r.err, "kerno-flash: '" + devices[i]->PortName() + "': FAILED: ")) << r.err;
        }
      }
      if (json) {
        const auto lines = JsonLines(r.out);
        ASSERT_EQ(lines.size(), devices.size()) << r.out;
        for (std::size_t i = 0; i < devices.size(); ++i) {
          EXPECT_EQ(lines[i].at("port"), Quote(devices[i]->PortName()));
          EXPECT_EQ(lines[i].at("exit_code"), std::to_string(c.exit_codes[i])) << r.out;
          EXPECT_EQ(lines[i].at("port_error") == "\"errNone\"", c.exit_codes[i] != 2) << r.out;
          EXPECT_EQ(lines[i].at("passed"), c.exit_codes[i] == 0 ? "true" : "false");
        }
      } else {
        // The table names each port on its row with that port's result.
        for (std::size_t i = 0; i < devices.size(); ++i) {
          const std::regex row("\n" + devices[i]->PortName() + " +[0-9]+ [^\n]* (PASSED|FAILED: [^\n]*)\n");
          std::smatch match;
          ASSERT_TRUE(std::regex_search(r.out, match, row)) << r.out;
          EXPECT_EQ(match[1].str() == "PASSED", c.exit_codes[i] == 0) << match[0];
        }
        EXPECT_TRUE(Contains(r.out, "\npassed ")) << r.out;
      }
    }
  }
}

// --all flashes every port that discovery finds, simulated devices included.
TEST_F(UploaderTest, AllFlashesEveryDiscoveredPort) {
  sim::SimulatedDevice first;
  sim::SimulatedDevice second;
  first.Start(true);
  second.Start(true);
  const Result r = Run({"--all", "--json", File("app.bin", 3000)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 2U) << r.out;
  std::vector<std::string> ports{lines[0].at("port"), lines[1].at("port")};
  std::sort(ports.begin(), ports.end());
  std::vector<std::string> expected{Quote(first.PortName()), Quote(second.PortName())};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ports, expected);
  EXPECT_EQ(first.Log().uploads_completed, 1U);
  EXPECT_EQ(second.Log().uploads_completed, 1U);

  first.Stop();
  second.Stop();
  const Result none = Run({"--all", "--json", File("app.bin", 3000)});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(JsonField(none.out, "error"), "\"no port can be opened now\"") << none.out;
}

// The window's list stops at 25 ports; the uploader lists and flashes every one.
TEST_F(UploaderTest, ListAndAllTakeMoreThanTwentyFivePorts) {
  constexpr std::size_t kDevices = kMaxPortProbes + 2;
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  for (std::size_t i = 0; i < kDevices; ++i) {
    devices.push_back(std::make_unique<sim::SimulatedDevice>());
    devices.back()->Start(true);
  }
  const Result listed = Run({"--list"});
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), static_cast<std::ptrdiff_t>(kDevices))
      << listed.out;
  const Result all = Run({"--all", "--json", File("app.bin", 500)});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  EXPECT_EQ(JsonLines(all.out).size(), kDevices) << all.out;
  for (const auto& device : devices) {
    EXPECT_EQ(device->Log().uploads_completed, 1U) << device->PortName();
  }
}

// Ctrl-C stops every run, each port is released, and every port still gets its line.
TEST_F(UploaderTest, InterruptStopsEveryRunAndFreesEveryPort) {
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  std::vector<std::string> arguments{"--json"};
  // One device that never answers, two that take the image slowly.
  devices.push_back(StartedDevice([](auto& d) { d.answer_announce = false; }));
  for (int i = 0; i < 2; ++i) {
    devices.push_back(StartedDevice([](auto& d) { d.baud = 9600; }));
  }
  for (const auto& device : devices) {
    arguments.insert(arguments.end(), {"--port", device->PortName()});
  }
  arguments.push_back(File("app.bin", 20000));
  const Result r = Run(arguments, Meanwhile([&](pid_t uploader) {
                         AwaitAnnounce(*devices[0]);
                         EXPECT_TRUE(Await([&] {
                           return devices[1]->Log().image.size() >= 64 && devices[2]->Log().image.size() >= 64;
                         }));
                         ::kill(uploader, SIGINT);
                       }));
  EXPECT_EQ(r.exit_code, 130) << r.err;
  const auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), devices.size()) << r.out;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(lines[i].at("exit_code"), "130") << r.out;
    EXPECT_TRUE(testing::PortIsFree(devices[i]->PortName())) << devices[i]->PortName();
  }
}

// Device after device: each upload is printed with the running tally as it ends; the device that
// leaves the fixture hangs up, the port is waited for, and Ctrl-C ends the line with the tally.
TEST_F(UploaderTest, RepeatFlashesDeviceAfterDeviceUntilInterrupted) {
  const auto device = StartedDevice([](auto& d) { d.uploads = 3; });
  const Result r = Run({"--repeat", "--json", "--port", device->PortName(), File("app.bin", 5000)},
                       Meanwhile([&](pid_t uploader) {
                         // At once: the number of the port that went away may soon be another
                         // test's, which the uploader, looking for its port, would then open.
                         EXPECT_TRUE(Await([&] { return device->Log().hung_up; }, 10s));
                         ::kill(uploader, SIGINT);
                       }));
  EXPECT_EQ(r.exit_code, 130) << r.err;
  const auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 3U) << r.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].at("device"), std::to_string(i + 1));
    EXPECT_EQ(lines[i].at("passed"), "true");
    EXPECT_EQ(lines[i].at("tally"), "{\"passed\":" + std::to_string(i + 1) + ",\"failed\":0,\"link_failures\":0}");
  }
  EXPECT_TRUE(Contains(r.err, "kerno-flash: passed 3, failed 0, link failures 0\n")) << r.err;
  EXPECT_EQ(device->Log().uploads_completed, 3U);
}

TEST_F(UploaderTest, RepeatInTextPrintsARowPerDeviceAndTheTally) {
  const auto device = StartedDevice([](auto& d) { d.uploads = 2; });
  const Result r = Run({"--repeat", "--port", device->PortName(), File("app.bin", 5000)},
                       Meanwhile([&](pid_t uploader) {
                         EXPECT_TRUE(Await([&] { return device->Log().hung_up; }));
                         ::kill(uploader, SIGTERM);
                       }));
  EXPECT_EQ(r.exit_code, 130) << r.err;
  EXPECT_EQ(r.out.rfind("port ", 0), 0U) << r.out;
  for (const char* number : {"#1", "#2"}) {
    EXPECT_TRUE(std::regex_search(r.out, std::regex(device->PortName() + " +" + number + " +5000 +5000 .*PASSED\n")))
        << r.out;
  }
  EXPECT_TRUE(Contains(r.out, "\npassed 2, failed 0, link failures 0\n")) << r.out;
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

  const Result refused = Run(
      {"--port", device.PortName(), "--trace", (dir_ / "no-such-dir" / "wire.log").string(), File("app.bin", 2000)});
  EXPECT_EQ(refused.exit_code, 73);
  EXPECT_TRUE(OneLine(refused.err)) << refused.err;
  EXPECT_EQ(device.Log().uploads_completed, 1U) << "no second upload may start";
}

// A trace goes to a regular file of its own or nowhere: never over the firmware, into the port,
// a FIFO or a device. A trace whose writes fail is lost with a warning; the upload's result
// stands.
TEST_F(UploaderTest, TraceTakesOnlyARegularFileOfItsOwn) {
  sim::SimulatedDevice device;
  device.Start();
  const std::string firmware = File("app.bin", 2000);
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string trace;
    int exit_code;
  };
  const Case cases[] = {
      {"the firmware file", firmware, 73},
      {"the port", device.PortName(), 73},
      {"the port, spelt under /dev/..", "/dev/../dev/" + device.PortName().substr(5), 73},
      {"a FIFO without a reader", fifo, 73},
      {"a device", "/dev/full", 73},
      {"no name", "", 64},
  };
  std::string all_json;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A trace that blocks its open is ended after a while, and shows as killed.
    const Result r = Run({"--json", "--port", device.PortName(), "--trace", c.trace, firmware},
                         Meanwhile([](pid_t uploader) {
                           std::this_thread::sleep_for(50ms);
                           Await([&] { return Ended(uploader); }, 2s);
                           ::kill(uploader, SIGKILL);
                         }));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    all_json += r.out;
  }
  EXPECT_EQ(Slurp(firmware).size(), 2000U);
  EXPECT_EQ(device.Log().announce_frames, 0U) << "no refused trace may cost the device an upload";

  // Only root may open a file that takes no writes; anyone else is refused at the open.
  const Result lost = Run({"--json", "--port", device.PortName(), "--trace", "/proc/version", firmware});
  if (IsRoot()) {
    EXPECT_EQ(lost.exit_code, 0) << lost.err;
    EXPECT_TRUE(Contains(JsonField(lost.out, "warning"), "the trace '/proc/version' is lost")) << lost.out;
    EXPECT_TRUE(Contains(lost.err, "warning: the trace '/proc/version' is lost")) << lost.err;
  } else {
    EXPECT_EQ(lost.exit_code, 73) << lost.err;
  }
  all_json += lost.out;
  EXPECT_TRUE(PythonReadsJsonLines(all_json, dir_ / "out.json")) << all_json;
}

// Without a report there is no reported length or CRC to log, and no check to blame.
TEST_F(UploaderTest, TraceOfALinkFailureBlamesNoCheck) {
  const auto device = StartedDevice([](auto& d) { d.hang_up_after = 0; });
  const auto trace = dir_ / "wire.log";
  const Result r = Run({"--port", device->PortName(), "--trace", trace.string(), File("app.bin", 2000)});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  const std::string log = Slurp(trace);
  EXPECT_TRUE(std::regex_search(log, std::regex(" verdict failed check=none sent=[0-9]+ length=none crc=none pauses=")))
      << log;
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
                          uart_name + "    " + testing::FakeSysfs::kUartDescription + "\n" + adapter_name + "  " +
                          testing::FakeSysfs::kAdapterDescription + ", " + machine.StableName() + "\n");

  const Result json = Run({"--list", "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_EQ(json.out, "[{\"name\":\"" + acm_name + "\",\"description\":\"" + testing::FakeSysfs::kAcmDescription +
                          "\",\"driver\":\"cdc_acm\",\"manufacturer\":\"Raspberry Pi\",\"product\":\"Pico\","
                          "\"serial_number\":\"E6614103E7\",\"vid\":\"2e8a\",\"pid\":\"000a\",\"by_id\":null,"
                          "\"latency_timer_ms\":null},"
                          "{\"name\":\"" +
                          uart_name +
                          "\",\"description\":\"serial8250 UART\",\"driver\":\"serial8250\","
                          "\"manufacturer\":null,\"product\":null,\"serial_number\":null,\"vid\":null,\"pid\":null,"
                          "\"by_id\":null,\"latency_timer_ms\":null},"
                          "{\"name\":\"" +
                          adapter_name + "\",\"description\":\"" + testing::FakeSysfs::kAdapterDescription + ", " +
                          machine.StableName() +
                          "\",\"driver\":\"ftdi_sio\",\"manufacturer\":\"FTDI\","
                          "\"product\":\"FT232R USB UART\",\"serial_number\":\"A50285BI\",\"vid\":\"0403\","
                          "\"pid\":\"6001\",\"by_id\":\"" +
                          machine.StableName() + "\",\"latency_timer_ms\":16}]\n");
}

// Two adapters of one make on ttyUSB0 and ttyUSB1, each with a device behind it.
class UploaderByIdentity : public UploaderTest {
 protected:
  void SetUp() override {
    UploaderTest::SetUp();
    machine.AddTwinAdapter("ttyUSB1", "B7700QXY");
    first.Start();
    second.Start();
    machine.Plug("ttyUSB0", first.PortName());
    machine.Plug("ttyUSB1", second.PortName());
  }

  testing::FakeSysfs machine;
  sim::SimulatedDevice first;
  sim::SimulatedDevice second;
};

TEST_F(UploaderByIdentity, EachSpellingFlashesTheAdaptersItPicks) {
  const std::string file = File("app.bin", 3000);
  const Result by_serial = Run({"--json", "--port", "usb:0403:6001:b7700qxy", file});
  EXPECT_EQ(by_serial.exit_code, 0) << by_serial.err;
  EXPECT_EQ(JsonField(by_serial.out, "passed"), "true") << by_serial.out;
  EXPECT_EQ(second.Log().uploads_completed, 1U);
  EXPECT_EQ(first.Log().announce_frames, 0U);

  const Result serial_alone = Run({"--port", "usb-serial:A50285BI", file});
  EXPECT_EQ(serial_alone.exit_code, 0) << serial_alone.err;
  EXPECT_EQ(serial_alone.out.rfind("PASSED\n", 0), 0U) << serial_alone.out;
  EXPECT_EQ(first.Log().uploads_completed, 1U);

  const Result every = Run({"--all", "--json", "--port", "usb:0403:6001", file});
  EXPECT_EQ(every.exit_code, 0) << every.err;
  const auto lines = JsonLines(every.out);
  ASSERT_EQ(lines.size(), 2U) << every.out;
  EXPECT_EQ(lines[0].at("port"), Quote(machine.DevicePath("ttyUSB0")));
  EXPECT_EQ(lines[1].at("port"), Quote(machine.DevicePath("ttyUSB1")));
  EXPECT_EQ(first.Log().uploads_completed, 2U);
  EXPECT_EQ(second.Log().uploads_completed, 2U);
}

TEST_F(UploaderByIdentity, IdentityThatNoPortOrSeveralHaveIsRefusedBeforeAnyPortIsOpened) {
  const std::string usb0 = machine.DevicePath("ttyUSB0");
  const std::string usb1 = machine.DevicePath("ttyUSB1");
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string says;
  } cases[] = {
      {{"--port", "usb:0403:6015"},
       2,
       "no port matches 'usb:0403:6015' (kerno-flash --list shows each port's VID, PID and serial number)"},
      {{"--port", "usb-serial:A50285B"}, 2, "no port matches 'usb-serial:A50285B'"},
      {{"--port", "usb:0403:6001"},
       64,
       "several ports match 'usb:0403:6001': '" + usb0 + "' (serial A50285BI), '" + usb1 +
           "' (serial B7700QXY); add the serial number (usb:VVVV:PPPP:SERIAL), or --all for every one"},
      {{"--port", "usb:0403:601"}, 64, "port usb:0403:601 is no USB identity"},
      {{"--all", "--port", usb0}, 64, "--all takes every port, or with --port every port of a USB identity"},
      {{"--port", "usb-serial:A50285BI", "--port", usb0}, 64, "given twice (as usb-serial:A50285BI)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(File("app.bin", 100));
    const Result r = Run(arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
  }
  EXPECT_EQ(first.Log().announce_frames, 0U);
  EXPECT_EQ(second.Log().announce_frames, 0U);
}

// An adapter that another program holds is still the one its identity names: the upload is
// refused with the holder, as by the adapter's name, not with "no port matches".
TEST_F(UploaderByIdentity, HeldAdapterIsRefusedWithItsHolder) {
  testing::OtherProgram holder;
  ASSERT_TRUE(holder.Takes(first.PortName()));

  const Result r = Run({"--port", "usb-serial:A50285BI", File("app.bin", 100)});

  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err.rfind("kerno-flash: cannot open '" + machine.DevicePath("ttyUSB0") +
                            "': the port is in use by another program",
                        0),
            0U)
      << r.err;
  EXPECT_EQ(first.Log().announce_frames, 0U);
}

// Device after device on one adapter that comes back under another name each time it is
// plugged in again: the line follows it.
TEST_F(UploaderTest, RepeatByIdentityFollowsTheAdapterToItsNewName) {
  testing::FakeSysfs machine;
  // Both started at once, so that the second never gets the first's pseudo-terminal number.
  const auto before = StartedDevice([](auto& d) { d.uploads = 1; });
  const auto after = StartedDevice([](auto& d) { d.uploads = 1; });
  machine.Plug("ttyUSB0", before->PortName());
  const Result r = Run({"--repeat", "--json", "--port", "usb:0403:6001:A50285BI", File("app.bin", 5000)},
                       Meanwhile([&](pid_t uploader) {
                         // At once, as the old name leads to a number that another test may get.
                         EXPECT_TRUE(Await([&] { return before->Log().hung_up; }, 10s));
                         machine.ReplugAdapterAs("ttyUSB3");
                         machine.Plug("ttyUSB3", after->PortName());
                         EXPECT_TRUE(Await([&] { return after->Log().hung_up; }, 10s));
                         ::kill(uploader, SIGINT);
                       }));
  EXPECT_EQ(r.exit_code, 130) << r.err;
  const auto lines = JsonLines(r.out);
  ASSERT_EQ(lines.size(), 2U) << r.out;
  EXPECT_EQ(lines[0].at("port"), Quote(machine.DevicePath("ttyUSB0")));
  EXPECT_EQ(lines[1].at("port"), Quote(machine.DevicePath("ttyUSB3")));
  for (const auto& line : lines) {
    EXPECT_EQ(line.at("passed"), "true");
  }
  EXPECT_EQ(after->Log().uploads_completed, 1U);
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

  // Among several ports the console's line says why, and the other port is flashed.
  sim::SimulatedDevice other;
  other.Start();
  const Result several = Run(
      {"--json", "--port", other.PortName(), "--port", machine.DevicePath("ttyS0"), File("app.bin", 100)});
  EXPECT_EQ(several.exit_code, 2) << several.err;
  const auto lines = JsonLines(several.out);
  ASSERT_EQ(lines.size(), 2U) << several.out;
  EXPECT_EQ(lines[0].at("passed"), "true");
  EXPECT_TRUE(Contains(lines[1].at("error"), "cannot open the port: it is the system console")) << several.out;
  EXPECT_EQ(device.Log().announce_frames, 0U);
}

// A HEX or S-record file goes out as the image its records build, and the first line says what
// was built; with --json the members say it instead.
TEST_F(UploaderTest, HexAndSRecordFilesSendTheImageTheirRecordsBuild) {
  sim::SimulatedDevice device;
  device.Start();
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> options;
    std::vector<std::uint8_t> image;
    const char* summary;
    const char* format;
    const char* base_address;
    const char* filled;
  };
  std::vector<std::uint8_t> with_gap = test::Counting(32);
  with_gap.insert(with_gap.end(), 16, 0xFF);
  const std::vector<std::uint8_t> counted = test::Counting(32, 0x40);
  with_gap.insert(with_gap.end(), counted.begin(), counted.end());
  std::vector<std::uint8_t> zero_filled = test::Counting(8);
  zero_filled.insert(zero_filled.end(), 8, 0x00);
  zero_filled.push_back(0x99);
  const Case cases[] = {
      {"app.hex",
       test::HexLinearBase(0x0800) + test::HexData(0, test::Counting(32)) + test::HexData(48, counted) + test::kHexEnd,
       {},
       with_gap,
       "Intel HEX: 80 bytes from 0x08000000 to 0x0800004F, 16 of them filled with 0xFF",
       "intel_hex",
       "134217728",
       "16"},
      {"app.s37",
       test::SRecord('3', 0x20000000, 4, test::Counting(8)) + test::SRecord('3', 0x20000010, 4, {0x99}) +
           test::SRecord('7', 0x20000000, 4, {}),
       {"--fill", "0x00"},
       zero_filled,
       "S-record: 17 bytes from 0x20000000 to 0x20000010, 8 of them filled with 0x00",
       "s_record",
       "536870912",
       "8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir_ / c.name;
    std::ofstream(path, std::ios::binary) << c.text;
    std::vector<std::string> arguments = {"--port", device.PortName()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(path.string());

    const Result text = Run(arguments);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.rfind(std::string(c.summary) + "\nPASSED\n", 0), 0U) << text.out;
    EXPECT_EQ(device.Log().image, c.image);

    arguments.insert(arguments.begin(), "--json");
    const Result json = Run(arguments);
    EXPECT_EQ(json.exit_code, 0) << json.err;
    EXPECT_TRUE(OneLine(json.out)) << json.out;
    EXPECT_EQ(JsonField(json.out, "format"), Quote(c.format));
    EXPECT_EQ(JsonField(json.out, "base_address"), c.base_address);
    EXPECT_EQ(JsonField(json.out, "filled"), c.filled);
    EXPECT_EQ(JsonField(json.out, "sent"), std::to_string(c.image.size()));
    EXPECT_EQ(device.Log().image, c.image);
  }
}

// A raw file is sent byte for byte as before, whatever its name, and --format bin sends even a
// HEX file as the text it is.
TEST_F(UploaderTest, RawFilesGoOutByteForByteWhateverTheirName) {
  sim::SimulatedDevice device;
  device.Start();
  const std::string hex = test::HexData(0, test::Counting(16)) + test::kHexEnd;
  const std::string binary = Slurp(File("app.bin", 5000));
  struct Case {
    const char* name;
    const std::string& content;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"app.bin", binary, {}},
      {"records.txt", hex, {}},
      {"app.hex", hex, {"--format", "bin"}},
      {"app.s19", binary, {"--format=bin", "--fill", "0x00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir_ / c.name;
    std::ofstream(path, std::ios::binary) << c.content;
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--port", device.PortName(), path.string()});
    const Result text = Run(arguments);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out.rfind("PASSED\n", 0), 0U) << text.out;
    EXPECT_EQ(device.Log().image, std::vector<std::uint8_t>(c.content.begin(), c.content.end()));

    arguments.insert(arguments.begin(), "--json");
    const Result json = Run(arguments);
    EXPECT_EQ(JsonField(json.out, "format"), "\"bin\"") << json.out;
    EXPECT_EQ(JsonField(json.out, "base_address"), "null");
    EXPECT_EQ(JsonField(json.out, "filled"), "0");
  }
}

// A bad record refuses the file before any port is touched, as an unreadable file does.
TEST_F(UploaderTest, ABadRecordIsRefusedWith66AndItsLineNamed) {
  sim::SimulatedDevice device;
  device.Start();
  const auto bad = dir_ / "bad.hex";
  std::ofstream(bad, std::ios::binary) << test::HexData(0, test::Counting(16)) + test::HexData(8, test::Counting(16)) +
                                              test::kHexEnd;
  const auto no_data = dir_ / "empty.srec";
  std::ofstream(no_data, std::ios::binary) << test::SRecord('9', 0, 2, {});
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* words;
  };
  const Case cases[] = {
      {{"--port", device.PortName(), bad.string()}, 66, ": line 2: its data at 0x00000008 overlaps"},
      {{"--port", device.PortName(), no_data.string()}, 66, ": its records hold no data"},
      {{"--port", device.PortName(), "--fill", "0x100", bad.string()}, 64, "--fill takes a byte"},
      {{"--port", device.PortName(), "--format", "elf", bad.string()}, 64, "--format takes bin, hex or srec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const Result r = Run(c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_TRUE(Contains(r.err, c.words)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(device.Log().announce_frames, 0U);
}

// The figures of a run near the line's pace agree with each other: the bytes, the time, the rate
// and its share of the line, in the text's last line and in the JSON. How fast is not asserted.
// The run's time is the device's pauses, which the uploader waits out without a bound: a device
// that read at the line rate would keep the queue full, and a loaded machine that left its thread
// without a core for a second would fail the run by the bound for a write that takes nothing.
TEST_F(UploaderTest, ARunReportsItsEffectiveRate) {
  sim::DeviceBehaviour slow;
  slow.pause_every = 1024;
  slow.pause_length = 100ms;
  sim::SimulatedDevice device(slow);
  device.Start();
  const std::string file = File("rate.bin", 24576);

  const Result text = Run({"--port", device.PortName(), file});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_FALSE(Contains(text.err, "KB/s")) << "no progress line when stderr is not a terminal: " << text.err;
  const std::regex rate_line(
      "\n  rate:   24 576 bytes in ([0-9]+\\.[0-9]{2}) s, ([0-9]+\\.[0-9]) KB/s, ([0-9]+) % of the line\n$");
  std::smatch figures;
  ASSERT_TRUE(std::regex_search(text.out, figures, rate_line)) << text.out;
  const double seconds = std::stod(figures[1]);
  const double kilobytes_per_second = std::stod(figures[2]);
  ASSERT_GT(seconds, 0.01);
  // Both figures are rounded: the time to 10 ms, the rate to 0.1 KB/s.
  EXPECT_GE(kilobytes_per_second, 24576 / (seconds + 0.005) / 1000 - 0.05);
  EXPECT_LE(kilobytes_per_second, 24576 / (seconds - 0.005) / 1000 + 0.05);
  EXPECT_NEAR(std::stod(figures[3]), kilobytes_per_second * 1000 * 100 / 11520, 1.0);

  const Result json = Run({"--json", "--port", device.PortName(), file});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  const double stream_seconds = std::stod(JsonField(json.out, "stream_seconds"));
  const double bytes_per_second = std::stod(JsonField(json.out, "bytes_per_second"));
  ASSERT_GT(stream_seconds, 0.0) << json.out;
  EXPECT_NEAR(bytes_per_second, 24576 / stream_seconds, 24576 / stream_seconds * 0.01 + 1) << json.out;
}

// A run that streamed nothing has no rate: none in the JSON, no line in the text.
TEST(OutcomeRate, NothingStreamedHasNoRate) {
  cli::RunOutcome outcome;
  outcome.link.status = errNoData;
  EXPECT_EQ(JsonField(cli::OutcomeJson(outcome), "bytes_per_second"), "null");
}

TEST(ProgressText, ShowsTheRateAndTheTimeLeftOnceTheRateIsKnown) {
  struct Case {
    std::uint32_t sent;
    std::uint32_t size;
    double rate;
    const char* text;
  };
  const Case cases[] = {
      {32768, 65536, 0, "[####################                    ]  50%  32768/65536 bytes"},
      {32768, 65536, 10386,
       "[####################                    ]  50%  32768/65536 bytes    10.4 KB/s, 0:04 left"},
      {0, 1048576, 10386, "[                                        ]   0%  0/1048576 bytes    10.4 KB/s, 1:41 left"},
      {65536, 65536, 10386,
       "[########################################] 100%  65536/65536 bytes    10.4 KB/s, 0:00 left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::ProgressText(c.sent, c.size, c.rate), c.text);
  }
  EXPECT_EQ(cli::RateText(65536, 6.31), "65 536 bytes in 6.31 s, 10.4 KB/s, 90 % of the line");
}

}  // namespace
}  // namespace kerno
