/*
 * Lists the serial ports that can be opened right now on POSIX. Candidates are read from the tty
 * class folder, minus consoles, entries with no device and empty UART slots, and are sorted
 * naturally. The registered simulated ports are appended, the list is cut to kMaxPortProbes, and a
 * candidate is kept only if it opens exclusively; it is closed again at once.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "serial/port_discovery.hpp"
#include "serial/posix_port_candidates.hpp"
#include "serial/posix_tty.hpp"
#include "serial/simulated_port_registry.hpp"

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

// "ttyS10" sorts after "ttyS9": compare the letters, then the number.
std::pair<std::string, long> NaturalKey(const std::string& name) {
  // This finds the trailing run of digits: the reverse search stops at the last non-digit, and
  // base() gives the forward position just after it. "ttyUSB12" becomes {"ttyUSB", 12}, and
  // "console" becomes {"console", -1}, so a name with no number sorts before numbered names that
  // share its letters.
  const auto digits = std::find_if(name.rbegin(), name.rend(), [](unsigned char c) { return !std::isdigit(c); }).base();
  const std::string number(digits, name.end());
  return {std::string(name.begin(), digits), number.empty() ? -1 : std::atol(number.c_str())};
}

}  // namespace

std::vector<std::string> SerialDeviceCandidates(const std::string& tty_class_dir) {
  // Only the first line of console/active is read; a missing file gives an empty set, and no entry
  // is skipped as a console.
  std::istringstream active(ReadFirstLine(fs::path(tty_class_dir) / "console" / "active"));
  const std::set<std::string> consoles{std::istream_iterator<std::string>(active), {}};

  std::vector<std::string> names;
  std::error_code ec;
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
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NaturalKey(a) < NaturalKey(b); });

  std::vector<std::string> paths;
  for (const auto& name : names) {
    paths.push_back("/dev/" + name);
  }
  return paths;
}

}  // namespace posix

std::vector<std::string> DiscoverPorts() {
  const char* class_dir = std::getenv("KERNO_TTY_CLASS_DIR");
  std::vector<std::string> candidates =
      posix::SerialDeviceCandidates(class_dir != nullptr ? class_dir : "/sys/class/tty");
  const std::vector<std::string> simulated = RegisteredSimulatedPorts();
  candidates.insert(candidates.end(), simulated.begin(), simulated.end());
  // The cut comes after the simulated ports are appended, so with 25 or more real candidates no
  // simulated port is probed.
  if (candidates.size() > static_cast<std::size_t>(kMaxPortProbes)) {
    candidates.resize(kMaxPortProbes);
  }

  std::vector<std::string> ports;
  for (const auto& path : candidates) {
    std::string failure;
    const int fd = posix::OpenTtyExclusive(path, failure);
    if (fd >= 0) {
      posix::CloseTty(fd);
      ports.push_back(path);
    }
  }
  return ports;
}

}  // namespace kerno
