#include "wine_session.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "serial/discovery/port_discovery.hpp"

extern char** environ;

namespace kerno::wine_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

WineSession* const session = [] {
  auto* created = new WineSession;
  ::testing::AddGlobalTestEnvironment(created);  // takes ownership
  return created;
}();

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string result = text.str();
  std::erase(result, '\r');
  return result;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Port links are named comN, whatever case the prefix was made with.
bool PortLinkNumber(const std::string& name, int& number) {
  static const std::regex pattern("com([0-9]+)", std::regex::icase);
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) {
    return false;
  }
  number = std::stoi(match[1]);
  return true;
}

// Every process id the kernel lists now.
std::vector<pid_t> RunningProcesses() {
  std::vector<pid_t> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) {
    return pids;
  }
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0') {
      pids.push_back(static_cast<pid_t>(pid));
    }
  }
  ::closedir(proc);
  return pids;
}

// The processes whose parent is `parent`: this program's own, and the wine helpers it adopted.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const pid_t pid : RunningProcesses()) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(stat_file, stat);
    // The command name may hold spaces and parentheses: the fields that follow start after the
    // last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) {
      children.push_back(pid);
    }
  }
  return children;
}

// Processes started for `prefix` that are no children of this program: left by an earlier run
// that was killed before it could end them. Their environment names the prefix exactly.
std::vector<pid_t> ProcessesOfPrefix(const fs::path& prefix) {
  const std::string wanted = "WINEPREFIX=" + prefix.string();
  std::vector<pid_t> found;
  for (const pid_t pid : RunningProcesses()) {
    if (pid == ::getpid()) {
      continue;
    }
    std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string variable; std::getline(environment, variable, '\0');) {
      if (variable == wanted) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

// Waits for `pid` until `deadline`; true with its status when it ended.
bool AwaitExit(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) {
      return true;
    }
    if (Clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

WineSession& WineSession::Instance() { return *session; }

void WineSession::SetUp() {
  const auto started = Clock::now();
  // Wine starts its helpers detached; as a subreaper this program inherits them when their
  // parents exit, so it can end each of them by pid at the end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << std::strerror(errno);

  work_dir_ = KERNO_WINE_WORK_DIR;
  prefix_ = work_dir_ / "prefix";
  for (const pid_t leftover : ProcessesOfPrefix(prefix_)) {
    ::kill(leftover, SIGKILL);
  }
  std::error_code ignored;
  // Debian's wine names the server's folder under /tmp in the prefix; a killed run left it.
  std::string old_server;
  std::getline(std::ifstream(prefix_ / "wineserver"), old_server);
  if (old_server.rfind("wine-", 0) == 0 && old_server.find('/') == std::string::npos) {
    fs::remove_all(fs::path("/tmp") / old_server, ignored);
  }
  fs::remove_all(work_dir_, ignored);
  fs::create_directories(work_dir_ / "home");
  fs::create_directories(prefix_);

  StartDisplay();
  if (::testing::Test::HasFatalFailure()) {
    return;
  }
  StartServer();
  if (::testing::Test::HasFatalFailure()) {
    return;
  }
  const RunResult boot = Run("wineboot", {"--init"}, "wineboot", 300s);
  ASSERT_EQ(boot.exit_code, 0) << "creating the wine prefix failed:\n" << boot.err;
  ASSERT_TRUE(fs::is_directory(prefix_ / "dosdevices")) << boot.err;
  // A new session links COM1 onwards to the machine's own serial devices (/dev/ttyS0 is the
  // console here); the tests link only pseudo-terminals. The session lives as long as the
  // server, so these links do not come back. A COM port with no link at all still reaches the
  // machine's device of the number below it (COM1 is /dev/ttyS0): such ports, and every port
  // that a discovery probes, point at an empty folder instead, which cannot be opened as a port.
  RemovePortLinks();
  fs::create_directories(work_dir_ / "no-port");
  for (int number = 0; number <= kLastPort; ++number) {
    std::error_code absent;
    if (number < kMaxPortProbes || fs::exists("/dev/ttyS" + std::to_string(number - 1), absent)) {
      ParkPort(number);
    }
  }
  std::printf("[   wine   ] prefix created and session started in %.1f s\n", SecondsSince(started));
  std::fflush(stdout);
}

void WineSession::TearDown() {
  const auto started = Clock::now();
  EndEveryChild();
  std::error_code ignored;
  fs::remove_all(prefix_, ignored);
  if (!server_dir_.empty()) {
    fs::remove_all(server_dir_, ignored);
    fs::remove(server_dir_.parent_path(), ignored);  // only when no other prefix uses it
  }
  std::printf("[   wine   ] session ended and prefix removed in %.1f s\n", SecondsSince(started));
  std::fflush(stdout);
}

void WineSession::StartDisplay() {
  // A display number that no other X server of this machine holds; a server that another
  // program starts at the same moment may still take it, and then the next number is tried.
  const int first = 100 + static_cast<int>(::getpid() % 400);
  for (int number = first; number < first + 20; ++number) {
    const std::string name = ":" + std::to_string(number);
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
    std::error_code error;
    if (fs::exists(socket, error) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock", error)) {
      continue;
    }
    const pid_t pid = Spawn({KERNO_XVFB, name, "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten", "tcp"},
                            work_dir_ / "xvfb.out", work_dir_ / "xvfb.err");
    ASSERT_GT(pid, 0);
    const auto deadline = Clock::now() + 20s;
    int status = 0;
    while (!fs::exists(socket, error)) {
      if (::waitpid(pid, &status, WNOHANG) == pid || Clock::now() >= deadline) {
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    if (fs::exists(socket, error)) {
      display_ = name;
      return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  FAIL() << "no virtual display could be started:\n" << Slurp(work_dir_ / "xvfb.err");
}

void WineSession::StartServer() {
  // In the foreground, so that its pid is the one started here; persistent, so that it and the
  // prefix's services stay up between the programs the tests run.
  server_pid_ = Spawn({KERNO_WINESERVER, "-f", "-p"}, work_dir_ / "wineserver.out", work_dir_ / "wineserver.err");
  ASSERT_GT(server_pid_, 0);
  const auto deadline = Clock::now() + 20s;
  const fs::path cwd = "/proc/" + std::to_string(server_pid_) + "/cwd";
  for (;;) {
    std::error_code error;
    const fs::path dir = fs::read_symlink(cwd, error);
    if (!error && dir.filename().string().rfind("server-", 0) == 0 && fs::exists(dir / "socket", error)) {
      server_dir_ = dir;
      return;
    }
    int status = 0;
    if (::waitpid(server_pid_, &status, WNOHANG) == server_pid_) {
      server_pid_ = -1;
      FAIL() << "the wineserver ended at once:\n" << Slurp(work_dir_ / "wineserver.err");
    }
    ASSERT_LT(Clock::now(), deadline) << "the wineserver did not open its socket";
    std::this_thread::sleep_for(10ms);
  }
}

std::vector<std::string> WineSession::Environment() const {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('='));
    // Only the session's own display (nothing may pop up on the user's), no other prefix, no
    // real home to write menus into.
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "HOME" || name.rfind("WINE", 0) == 0 ||
        name.rfind("XDG_", 0) == 0) {
      continue;
    }
    variables.push_back(variable);
  }
  if (!display_.empty()) {
    variables.push_back("DISPLAY=" + display_);
  }
  variables.push_back("WINEPREFIX=" + prefix_.string());
  variables.push_back("WINEARCH=win64");
  variables.push_back("WINEDEBUG=-all");
  // No runtime installers and no desktop menu entries while the prefix is made.
  variables.push_back("WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d");
  variables.push_back("HOME=" + (work_dir_ / "home").string());
  return variables;
}

pid_t WineSession::Spawn(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err) const {
  // Everything the child needs is built before the fork: the device simulators run threads.
  std::vector<std::string> environment = Environment();
  std::vector<char*> argv_pointers;
  for (const auto& argument : argv) {
    argv_pointers.push_back(const_cast<char*>(argument.c_str()));
  }
  argv_pointers.push_back(nullptr);
  std::vector<char*> env_pointers;
  for (auto& variable : environment) {
    env_pointers.push_back(variable.data());
  }
  env_pointers.push_back(nullptr);
  const std::string dir = work_dir_.string();
  const std::string out_path = out.string();
  const std::string err_path = err.string();

  const pid_t child = ::fork();
  if (child != 0) {
    return child;
  }
  // Gone with this program, even when it is killed.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Files, never this program's pipes: wine's helpers inherit the descriptors and keep them
  // open long after the program ends, and whoever reads the pipe would wait for them.
  const int in_fd = ::open("/dev/null", O_RDONLY);
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(dir.c_str()) != 0) {
    ::_exit(127);
  }
  ::dup2(in_fd, 0);
  ::dup2(out_fd, 1);
  ::dup2(err_fd, 2);
  ::close_range(3, ~0U, 0);
  ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
  ::_exit(127);
}

pid_t WineSession::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& tag) {
  std::vector<std::string> argv = {KERNO_WINE, program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Spawn(argv, work_dir_ / (tag + ".out"), work_dir_ / (tag + ".err"));
}

RunResult WineSession::Finish(pid_t pid, const std::string& tag, std::chrono::seconds limit) {
  RunResult result;
  int status = 0;
  if (!AwaitExit(pid, Clock::now() + limit, status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << tag << " did not end within " << limit.count() << " s and was killed";
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(work_dir_ / (tag + ".out"));
  result.err = Slurp(work_dir_ / (tag + ".err"));
  return result;
}

RunResult WineSession::Run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& tag, std::chrono::seconds limit) {
  return Finish(Start(program, arguments, tag), tag, limit);
}

void WineSession::LinkPort(int number, const std::string& device_path) {
  const fs::path link = prefix_ / "dosdevices" / ("com" + std::to_string(number));
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_symlink(device_path, link);
  linked_ports_.insert(number);
}

void WineSession::UnlinkPort(int number) {
  ParkPort(number);
  linked_ports_.erase(number);
}

void WineSession::ParkPort(int number) {
  const fs::path link = prefix_ / "dosdevices" / ("com" + std::to_string(number));
  std::error_code ignored;
  fs::remove(link, ignored);
  fs::create_directory_symlink(work_dir_ / "no-port", link, ignored);
}

bool WineSession::OnlyTestPortsLinked(std::string& why) const {
  int status = 0;
  if (server_pid_ <= 0 || ::waitpid(server_pid_, &status, WNOHANG) != 0) {
    why = "the wineserver is gone; a new session would link the machine's serial devices again";
    return false;
  }
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(prefix_ / "dosdevices", error)) {
    int number = 0;
    std::error_code unreadable;
    if (PortLinkNumber(entry.path().filename().string(), number) && linked_ports_.count(number) == 0 &&
        fs::read_symlink(entry.path(), unreadable) != work_dir_ / "no-port") {
      why = entry.path().string() + " was not made by a test";
      return false;
    }
  }
  return !error;
}

void WineSession::RemovePortLinks() {
  std::error_code error;
  std::vector<fs::path> links;
  for (const auto& entry : fs::directory_iterator(prefix_ / "dosdevices", error)) {
    int number = 0;
    if (PortLinkNumber(entry.path().filename().string(), number)) {
      links.push_back(entry.path());
    }
  }
  for (const auto& link : links) {
    fs::remove(link, error);
  }
  linked_ports_.clear();
}

void WineSession::EndEveryChild() {
  // The helpers first, while the server still answers them; then the server itself.
  for (int round = 0; round < 50; ++round) {
    std::vector<pid_t> children = ChildrenOf(::getpid());
    std::erase(children, server_pid_);
    if (children.empty()) {
      break;
    }
    for (const pid_t child : children) {
      ::kill(child, SIGKILL);
    }
    for (const pid_t child : children) {
      ::waitpid(child, nullptr, 0);
    }
  }
  if (server_pid_ > 0) {
    int status = 0;
    ::kill(server_pid_, SIGTERM);
    if (!AwaitExit(server_pid_, Clock::now() + 3s, status)) {
      ::kill(server_pid_, SIGKILL);
      ::waitpid(server_pid_, &status, 0);
    }
    server_pid_ = -1;
  }
  // Anything of this prefix that was not adopted (none is expected).
  for (const pid_t stray : ProcessesOfPrefix(prefix_)) {
    ::kill(stray, SIGKILL);
  }
}

}  // namespace kerno::wine_test
