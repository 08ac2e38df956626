#pragma once

#include <string>
#include <vector>

namespace kerno {

// How many ports the window's discovery probes at most: its list holds no more.
inline constexpr int kMaxPortProbes = 25;
// Enough probes for every port a system numbers (Windows names them up to COM256).
inline constexpr int kEveryPort = 257;

// A port found by discovery: the name that SerialChannel::Open takes, and what tells it apart
// from the others. Fields that the system does not show stay empty.
struct PortInfo {
  std::string name;
  // One line for people: maker, product, serial number, VID:PID and the stable name of a USB
  // adapter; the driver's kind for any other port.
  std::string description;
  std::string driver;
  // USB adapters only. VID and PID are four lower-case hexadecimal digits each.
  std::string manufacturer;
  std::string product;
  std::string serial_number;
  std::string vid;
  std::string pid;
  // A name that stays the same whichever order adapters are plugged in (/dev/serial/by-id/...).
  std::string stable_name;
  // How many milliseconds an FTDI adapter holds the device's bytes before it passes them on, in
  // decimal digits; empty for other ports.
  std::string latency_timer;
};

// The ports that can be opened right now, in ascending order, of the first `most_probes`
// candidates. Each candidate is opened exclusively and closed at once; nothing is configured. A
// port that another program holds is not listed.
std::vector<PortInfo> DiscoverPorts(int most_probes = kMaxPortProbes);

// Every port present now, described, in the order DiscoverPorts lists them; none is opened, so a
// port that another program holds is among them.
std::vector<PortInfo> PresentPorts();

// Whether two port names lead to the same device: "/dev/pts/4", "pts/4", "/dev/../dev/pts/4" or
// a by-id link on Linux, "COM3" and "com3" on Windows. Names that lead to no device are compared
// as they are written.
bool SamePort(const std::string& first, const std::string& second);

// A description made of a port's maker, product, serial number, VID:PID, latency timer and stable
// name, each left out when empty.
std::string IdentityDescription(const PortInfo& port);

// How a port appears in a list that has one line per port: its name, then its description.
std::string PortDisplayText(const PortInfo& port);

}  // namespace kerno
