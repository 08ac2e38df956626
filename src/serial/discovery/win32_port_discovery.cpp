#include <windows.h>
// setupapi.h needs the types of windows.h; initguid.h makes devguid.h define the class GUIDs.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "serial/discovery/port_discovery.hpp"
#include "serial/open/win32_port_open.hpp"
#include "platform/win32_wide_text.hpp"
#include "serial/discovery/windows_port_identity.hpp"

namespace kerno {
namespace {

// A text property of the device; of a list (the hardware ids), its first entry.
std::string TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t buffer[512] = {};
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(buffer),
                                           sizeof buffer - sizeof(wchar_t), nullptr)) {
    return "";
  }
  return win32::Utf8FromUtf16(buffer);
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  wchar_t buffer[512] = {};
  if (!::SetupDiGetDeviceInstanceIdW(set, &device, buffer, static_cast<DWORD>(std::size(buffer) - 1), nullptr)) {
    return "";
  }
  return win32::Utf8FromUtf16(buffer);
}

std::string RegistryPortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
  const HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) {
    return "";
  }
  wchar_t buffer[64] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  const LONG result = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  ::RegCloseKey(key);
  return result == ERROR_SUCCESS && type == REG_SZ ? win32::Utf8FromUtf16(buffer) : "";
}

// What the device installer knows of the COM ports present, by port name. Best effort: without
// it (a system that keeps no such list) the ports are listed all the same, undescribed.
std::map<std::string, PortInfo> DescribedPorts() {
  std::map<std::string, PortInfo> ports;
  const HDEVINFO set = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) {
    return ports;
  }
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
    WindowsPortStrings strings;
    strings.friendly_name = TextProperty(set, device, SPDRP_FRIENDLYNAME);
    strings.hardware_id = TextProperty(set, device, SPDRP_HARDWAREID);
    strings.manufacturer = TextProperty(set, device, SPDRP_MFG);
    strings.instance_id = InstanceId(set, device);
    strings.port_name = RegistryPortName(set, device);
    PortInfo port = DescribeWindowsPort(strings);
    if (!port.name.empty()) {
      ports.emplace(port.name, std::move(port));
    }
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return ports;
}

}  // namespace

bool SamePort(const std::string& first, const std::string& second) {
  // Windows takes "com3" for COM3.
  const auto upper = [](std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
  };
  return upper(first) == upper(second);
}

std::vector<PortInfo> PresentPorts() {
  std::vector<PortInfo> ports;
  for (auto& [name, port] : DescribedPorts()) {
    ports.push_back(std::move(port));
  }
  // COM3 before COM10, as the probes find them.
  std::stable_sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  return ports;
}

std::vector<PortInfo> DiscoverPorts(int most_probes) {
  const std::map<std::string, PortInfo> described = DescribedPorts();
  std::vector<PortInfo> ports;
  for (unsigned number = 0; number < static_cast<unsigned>(most_probes); ++number) {
    const std::string name = "COM" + std::to_string(number);
    // The channel's own open: a port that another program holds stays out of the list. Nothing
    // is configured.
    const HANDLE handle = win32::OpenPortExclusive(name);
    if (handle == INVALID_HANDLE_VALUE) {
      continue;
    }
    ::CloseHandle(handle);
    const auto found = described.find(name);
    PortInfo port = found != described.end() ? found->second : PortInfo{};
    port.name = name;
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace kerno
