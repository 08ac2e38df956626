/*
 * Turns identity spellings into a PortIdentity and filters discovered ports by it. Each empty
 * field acts as a wildcard; VID and PID are compared exactly after being lower-cased at parse
 * time, and the serial number is compared without regard to case. FullIdentitySpelling goes the
 * other way, giving a "usb:" spelling that ParsePortIdentity reads back into the same three fields
 * when VID and PID are four hexadecimal digits.
 */
#include "serial/discovery/port_identity_match.hpp"

#include <algorithm>
#include <cctype>

namespace kerno {
namespace {

constexpr const char* kUsbPrefix = "usb:";
constexpr const char* kSerialPrefix = "usb-serial:";

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 127. Lower-casing byte by byte
  // keeps the length, so offsets found in the lower-cased copy also hold in the original.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsUsbId(const std::string& id) {
  return id.size() == 4 && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Windows keeps a device's serial number in its instance id, which it may have put in capitals.
bool SameSerialNumber(const std::string& first, const std::string& second) { return Lower(first) == Lower(second); }

}  // namespace

bool IsIdentitySpelling(const std::string& spelling) {
  const std::string lower = Lower(spelling);
  // The prefixes are tested on the lower-cased text, so "USB:" and "Usb-Serial:" count as well.
  return StartsWith(lower, kUsbPrefix) || StartsWith(lower, kSerialPrefix);
}

std::optional<PortIdentity> ParsePortIdentity(const std::string& spelling, std::string& why) {
  const std::string lower = Lower(spelling);
  PortIdentity identity;
  if (StartsWith(lower, kSerialPrefix)) {
    // The serial number is cut from the original spelling, so its case is kept.
    identity.serial_number = spelling.substr(std::string(kSerialPrefix).size());
    if (identity.serial_number.empty()) {
      why = "port " + spelling + " names no serial number (usb-serial:SERIAL)";
      return std::nullopt;
    }
    return identity;
  }
  if (!StartsWith(lower, kUsbPrefix)) {
    why = "port " + spelling + " is no USB identity (usb:VVVV:PPPP, usb:VVVV:PPPP:SERIAL or usb-serial:SERIAL)";
    return std::nullopt;
  }
  // usb:VVVV:PPPP, then the serial number: everything after the third colon, colons included.
  const std::size_t start = std::string(kUsbPrefix).size();
  // Worked case: "usb:0403:6001:AB:C" gives pid_colon 8 and serial_colon 13, so vid is "0403", pid
  // (four characters from 9) is "6001" and the serial is "AB:C".
  const std::size_t pid_colon = spelling.find(':', start);
  // Without a second colon, serial_colon stays npos, and the pid substring runs to the end of the
  // text.
  const std::size_t serial_colon = pid_colon == std::string::npos ? pid_colon : spelling.find(':', pid_colon + 1);
  // Without any colon after the prefix, vid takes the rest of the text and pid stays empty, which
  // IsUsbId rejects.
  identity.vid = lower.substr(start, pid_colon - start);
  if (pid_colon != std::string::npos) {
    identity.pid = lower.substr(pid_colon + 1, serial_colon - pid_colon - 1);
  }
  if (serial_colon != std::string::npos) {
    identity.serial_number = spelling.substr(serial_colon + 1);
  }
  // A trailing colon with nothing after it, as in "usb:0403:6001:", is rejected rather than read
  // as "any serial".
  if (!IsUsbId(identity.vid) || !IsUsbId(identity.pid) ||
      (serial_colon != std::string::npos && identity.serial_number.empty())) {
    why = "port " + spelling +
          " is no USB identity: usb:VVVV:PPPP or usb:VVVV:PPPP:SERIAL, with VID and PID of four hexadecimal digits";
    return std::nullopt;
  }
  return identity;
}

bool MatchesIdentity(const PortIdentity& identity, const PortInfo& port) {
  // A "usb-serial:" identity has only a serial number, so it matches an adapter of any make.
  return (identity.vid.empty() || identity.vid == port.vid) && (identity.pid.empty() || identity.pid == port.pid) &&
         (identity.serial_number.empty() || SameSerialNumber(identity.serial_number, port.serial_number));
}

std::vector<PortInfo> PortsWithIdentity(const PortIdentity& identity, const std::vector<PortInfo>& ports) {
  std::vector<PortInfo> matches;
  std::copy_if(ports.begin(), ports.end(), std::back_inserter(matches),
               [&](const PortInfo& port) { return MatchesIdentity(identity, port); });
  return matches;
}

std::vector<PortInfo> PresentPortsWithIdentity(const PortIdentity& identity) {
  // PresentPorts opens nothing, so a port held by another program can still match.
  return PortsWithIdentity(identity, PresentPorts());
}

std::string FullIdentitySpelling(const PortInfo& port) {
  // With any of the three missing, the spelling would be one that ParsePortIdentity rejects, such
  // as "usb:0403:6001:".
  if (port.vid.empty() || port.pid.empty() || port.serial_number.empty()) {
    return "";
  }
  return kUsbPrefix + port.vid + ":" + port.pid + ":" + port.serial_number;
}

}  // namespace kerno
