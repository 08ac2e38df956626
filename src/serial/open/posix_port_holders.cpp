#include "serial/open/posix_port_holders.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "serial/open/posix_tty.hpp"

namespace kerno::posix {
namespace {

namespace fs = std::filesystem;

// The multiplexer /dev/ptmx: a descriptor of it is the master of one pseudo-terminal.
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;
// The number N of /dev/pts/N (the slaves' majors count on from 136, 256 numbers each), or -1
// for any other device.
long PtsIndex(dev_t device) {
  if (!IsPseudoTerminalSlave(device)) {
    return -1;
  }
  return static_cast<long>((::major(device) - 136U) * 256 + ::minor(device));
}

// The pseudo-terminal whose master the descriptor is, as its fdinfo tells ("tty-index:").
long MasterIndex(const fs::path& process, const std::string& fd) {
  std::ifstream info(process / "fdinfo" / fd);
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("tty-index:", 0) == 0) {
      return std::strtol(line.c_str() + 10, nullptr, 10);
    }
  }
  return -1;
}

struct Holding {
  bool terminal = false;  // the device itself is open
  bool master = false;    // the master of the same pseudo-terminal is open
};

Holding HoldingOf(const fs::path& process, dev_t device) {
  Holding holding;
  const long pts = PtsIndex(device);
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator(process / "fd", ec)) {
    struct stat info {};
    // stat follows the link to the open file itself.
    if (::stat(fd.path().c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
      continue;
    }
    if (info.st_rdev == device) {
      holding.terminal = true;
    } else if (pts >= 0 && info.st_rdev == ::makedev(kPtmxMajor, kPtmxMinor) &&
               MasterIndex(process, fd.path().filename().string()) == pts) {
      holding.master = true;
    }
  }
  return holding;
}

// The program as it was started: the first argument of its command line, which keeps a path
// and a long name whole, where the kernel's short name (cut to 15 characters) is the start of
// that program's file name. A process that renamed itself keeps the name it chose.
std::string ProgramName(const fs::path& process) {
  std::ifstream comm_file(process / "comm");
  std::string comm;
  std::getline(comm_file, comm);
  std::ifstream cmdline(process / "cmdline");
  std::string started;
  std::getline(cmdline, started, '\0');
  const std::string file_name = fs::path(started).filename().string();
  return !comm.empty() && file_name.rfind(comm, 0) == 0 ? started : comm;
}

}  // namespace

std::vector<PortHolder> ProgramsHolding(dev_t device) {
  std::vector<PortHolder> holders;
  // This process may keep the port open itself (the far end of a pseudo-terminal it serves);
  // it is no other program.
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto& process : fs::directory_iterator("/proc", ec)) {
    const std::string pid = process.path().filename().string();
    if (pid.empty() || pid == self ||
        !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); })) {
      continue;
    }
    const Holding holding = HoldingOf(process.path(), device);
    if (holding.terminal) {
      holders.push_back({std::stol(pid), ProgramName(process.path()), holding.master});
    }
  }
  std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

std::vector<PortHolder> CompetingHolders(std::vector<PortHolder> holders) {
  std::erase_if(holders, [](const PortHolder& holder) { return holder.device_side; });
  return holders;
}

}  // namespace kerno::posix
