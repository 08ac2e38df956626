#pragma once

// What Windows tells of a COM port, in the strings its device installer keeps; turned into a
// port's description here, apart from the calls that fetch them, so that any platform can check
// the reading on strings taken from real machines.

#include <string>

#include "serial/discovery/port_discovery.hpp"

namespace kerno {

// The strings of one device of the Ports class, as UTF-8; any may be empty.
struct WindowsPortStrings {
  std::string friendly_name;  // "USB Serial Port (COM3)"
  std::string hardware_id;    // the first of the list: "FTDIBUS\COMPORT&VID_0403&PID_6001"
  std::string manufacturer;   // "FTDI", or "(Standard port types)"
  std::string instance_id;    // "USB\VID_2E8A&PID_000A\E6614103E7"
  std::string port_name;      // "COM3", from the device's registry key
};

// "COM3" from "USB Serial Port (COM3)"; empty when the name ends in no COM port.
std::string ComNameFromFriendlyName(const std::string& friendly_name);

// The port's name and everything but the stable name; the name comes from the registry key, else
// from the friendly name.
PortInfo DescribeWindowsPort(const WindowsPortStrings& strings);

}  // namespace kerno
