/*
 * Keeps a per-user folder of symlinks, one for each simulated port, named "<pid>-<tty>" and
 * pointing at the pseudo-terminal. A SimulatedPortRegistration makes its link and removes it when
 * destroyed; RegisteredSimulatedPorts reads the links back and deletes those whose process has
 * gone. Both sides first require the folder to be owned by the effective user and not writable by
 * group or others.
 */
#include "serial/discovery/simulated_port_registry.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/environment_value.hpp"
#include "serial/discovery/port_name_order.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;

// The folder must be a real folder of ours and closed to others: a link planted in it by
// someone else would otherwise be offered as a port.
bool UsableDirectory(const std::string& dir, bool create) {
  // The mkdir result is ignored: a folder that already exists is fine, and the lstat check below
  // decides.
  if (create) {
    ::mkdir(dir.c_str(), 0700);
  }
  struct stat info {};
  // lstat does not follow links, so a symlink standing in for the folder fails S_ISDIR.
  return ::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Signal 0 sends nothing. EPERM means the process exists under another user, so it still counts as
// alive.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

std::string SimulatedPortDirectory() {
  const std::string runtime = EnvironmentValueOr("XDG_RUNTIME_DIR", "");
  const std::string fallback = runtime.empty() ? "/tmp/kerno-sim-" + std::to_string(::geteuid())
                                               : runtime + "/kerno-sim";
  return EnvironmentValueOr("KERNO_SIM_DIR", fallback);
}

std::vector<std::string> RegisteredSimulatedPorts() {
  std::vector<std::string> ports;
  const std::string dir = SimulatedPortDirectory();
  if (!UsableDirectory(dir, false)) {
    return ports;
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // atol reads only the leading digits, so "1234-3" gives 1234; a name without them gives 0 and
    // is skipped.
    const pid_t pid = static_cast<pid_t>(std::atol(name.c_str()));
    if (pid <= 0 || !entry.is_symlink(ec)) {
      continue;
    }
    if (!ProcessAlive(pid)) {
      fs::remove(entry.path(), ec);
      continue;
    }
    // The target is listed as it stands, without checking that it still exists.
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec) {
      ports.push_back(target.string());
    }
  }
  std::sort(ports.begin(), ports.end(), PortNameBefore);
  return ports;
}

SimulatedPortRegistration::SimulatedPortRegistration(const std::string& port_path) {
  const std::string dir = SimulatedPortDirectory();
  if (!UsableDirectory(dir, true)) {
    return;
  }
  // The pid prefix lets readers test the serving process; /dev/pts/3 served by pid 4321 becomes
  // "4321-3".
  const std::string link = dir + "/" + std::to_string(::getpid()) + "-" + fs::path(port_path).filename().string();
  std::error_code ec;
  // create_symlink fails when the link exists, for example one left behind by an earlier process
  // with the same pid.
  fs::remove(link, ec);
  fs::create_symlink(port_path, link, ec);
  // link_ is set only on success, so the destructor removes only a link this object made.
  if (!ec) {
    link_ = link;
  }
}

SimulatedPortRegistration::~SimulatedPortRegistration() {
  if (!link_.empty()) {
    std::error_code ec;
    fs::remove(link_, ec);
  }
}

}  // namespace kerno
