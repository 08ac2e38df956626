/*
 * Lists POSIX serial ports. SerialTtyNames filters the kernel's tty class folder; PresentPorts
 * describes each tty under the device folder and then adds simulator pseudo-terminals;
 * DiscoverPorts trims that list to the probe limit and keeps only the ports that open exclusively.
 * SamePort compares the device numbers of character devices, and otherwise compares the names as
 * text.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "serial/discovery/port_discovery.hpp"
#include "serial/discovery/port_name_order.hpp"
#include "serial/discovery/posix_port_candidates.hpp"
#include "serial/discovery/posix_port_identity.hpp"
#include "serial/open/posix_system_paths.hpp"
#include "serial/open/posix_tty.hpp"
#include "serial/discovery/simulated_port_registry.hpp"

namespace kerno {
namespace posix {
namespace {

namespace fs = std::filesystem;

std::string ReadFirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

std::vector<std::string> SerialTtyNames(const std::string& tty_class_dir) {
  // console/active holds whitespace-separated tty names, so "tty1 ttyS0" excludes both. An
  // unreadable file gives an empty set, and then no tty is excluded as a console.
  std::istringstream active(ReadFirstLine(fs::path(tty_class_dir) / "console" / "active"));
  const std::set<std::string> consoles{std::istream_iterator<std::string>(active), {}};

  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form, a missing folder yields no entries instead of throwing.
  for (const auto& entry : fs::directory_iterator(tty_class_dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Without a device behind it the entry is a virtual terminal or the console alias.
    if (consoles.count(name) != 0 || !fs::exists(entry.path() / "device", ec)) {
      continue;
    }
    // Legacy UART slots are listed whether or not a chip is fitted; type 0 means none is.
    if (fs::exists(entry.path() / "type", ec) && ReadFirstLine(entry.path() / "type") == "0") {
      continue;
    }
    names.push_back(name);
  }
  // Natural order puts ttyS9 before ttyS10.
  std::sort(names.begin(), names.end(), PortNameBefore);
  return names;
}

}  // namespace posix

bool SamePort(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  // stat follows links, so a by-id link and its tty reach the same device number. Only character
  // devices are compared by device number.
  if (::stat(posix::DevicePath(first).c_str(), &a) != 0 || ::stat(posix::DevicePath(second).c_str(), &b) != 0 ||
      !S_ISCHR(a.st_mode) || !S_ISCHR(b.st_mode)) {
    return first == second;
  }
  return a.st_rdev == b.st_rdev;
}

std::vector<PortInfo> PresentPorts() {
  const posix::SystemPaths paths = posix::SystemPathsFromEnvironment();
  std::vector<PortInfo> ports;
  for (const auto& name : posix::SerialTtyNames(paths.tty_class_dir)) {
    PortInfo port = posix::DescribeTty(paths, name);
    // The opening path is built from the device folder, not from the class folder where the tty
    // was found.
    port.name = paths.dev_dir + "/" + name;
    ports.push_back(std::move(port));
  }
  // Simulated ports are added after all kernel ttys and are not sorted among them.
  for (const auto& path : RegisteredSimulatedPorts()) {
    PortInfo port;
    port.name = path;
    port.description = "simulated device";
    ports.push_back(std::move(port));
  }
  return ports;
}

std::vector<PortInfo> DiscoverPorts(int most_probes) {
  std::vector<PortInfo> candidates = PresentPorts();
  // The list is cut before probing, so the limit counts candidates: a port held elsewhere still
  // uses up one probe.
  if (candidates.size() > static_cast<std::size_t>(most_probes)) {
    candidates.resize(static_cast<std::size_t>(most_probes));
  }

  std::vector<PortInfo> ports;
  for (auto& port : candidates) {
    PortOpenFailure failure;
    // The reason for a failed open is not used; any failure just leaves the port out.
    const int fd = posix::OpenTtyExclusive(port.name, failure);
    if (fd >= 0) {
      posix::CloseTty(fd);
      ports.push_back(std::move(port));
    }
  }
  return ports;
}

}  // namespace kerno
