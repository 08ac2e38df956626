#include "serial/discovery/windows_port_identity.hpp"

#include <algorithm>
#include <cctype>

namespace kerno {
namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The four hexadecimal digits after `key` ("VID_") in a hardware or instance id, lower-case.
std::string IdAfter(const std::string& id, const std::string& key) {
  const std::string upper = Upper(id);
  const auto at = upper.find(key);
  if (at == std::string::npos || at + key.size() + 4 > upper.size()) {
    return "";
  }
  const std::string digits = upper.substr(at + key.size(), 4);
  if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); })) {
    return "";
  }
  return Lower(digits);
}

// A USB device with a serial number has it as the last part of its instance id
// (USB\VID_2E8A&PID_000A\E6614103E7); Windows makes up one with '&' in it for a device without.
std::string SerialFromInstanceId(const std::string& instance_id) {
  if (Upper(instance_id).rfind("USB\\", 0) != 0) {
    return "";
  }
  const auto last = instance_id.rfind('\\');
  const std::string serial = instance_id.substr(last + 1);
  return last == 3 || serial.find('&') != std::string::npos ? "" : serial;
}

}  // namespace

std::string ComNameFromFriendlyName(const std::string& friendly_name) {
  const auto open = friendly_name.rfind("(COM");
  const auto close = friendly_name.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open + 5) {
    return "";
  }
  const std::string name = friendly_name.substr(open + 1, close - open - 1);
  return std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c); }) ? name : "";
}

PortInfo DescribeWindowsPort(const WindowsPortStrings& strings) {
  PortInfo port;
  port.name = !strings.port_name.empty() ? strings.port_name : ComNameFromFriendlyName(strings.friendly_name);
  // The friendly name ends in the port's own name, which the list shows already.
  std::string product = strings.friendly_name;
  const auto suffix = product.rfind(" (" + port.name + ")");
  if (!port.name.empty() && suffix != std::string::npos) {
    product.erase(suffix);
  }
  port.product = product;
  // The generic drivers name no maker but "(Standard port types)".
  if (!strings.manufacturer.empty() && strings.manufacturer.front() != '(') {
    port.manufacturer = strings.manufacturer;
  }
  port.vid = IdAfter(strings.hardware_id, "VID_");
  port.pid = IdAfter(strings.hardware_id, "PID_");
  if (port.vid.empty()) {
    // Some drivers keep the USB ids in the instance id alone (FTDIBUS\VID_0403+PID_6001+...).
    port.vid = IdAfter(strings.instance_id, "VID_");
    port.pid = IdAfter(strings.instance_id, "PID_");
  }
  port.serial_number = SerialFromInstanceId(strings.instance_id);

  port.description = IdentityDescription(port);
  return port;
}

}  // namespace kerno
