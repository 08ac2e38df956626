#include "serial/posix_port_holders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace kerno::posix {
namespace {

namespace fs = std::filesystem;

bool HasOpen(const fs::path& fd_dir, dev_t device) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator(fd_dir, ec)) {
    struct stat info {};
    // stat follows the link to the open file itself.
    if (::stat(fd.path().c_str(), &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == device) {
      return true;
    }
  }
  return false;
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
    if (HasOpen(process.path() / "fd", device)) {
      PortHolder holder;
      holder.pid = std::stol(pid);
      std::ifstream comm(process.path() / "comm");
      std::getline(comm, holder.name);
      holders.push_back(holder);
    }
  }
  std::sort(holders.begin(), holders.end(), [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace kerno::posix
