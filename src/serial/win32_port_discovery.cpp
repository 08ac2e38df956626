#include <windows.h>

#include <string>

#include "serial/port_discovery.hpp"

namespace kerno {

std::vector<std::string> DiscoverPorts() {
  std::vector<std::string> ports;
  for (unsigned number = 0; number < static_cast<unsigned>(kMaxPortProbes); ++number) {
    const std::string name = "COM" + std::to_string(number);
    const std::wstring path = L"\\\\.\\" + std::wstring(name.begin(), name.end());
    // The same exclusive open as the channel's: a port that another program holds stays out of
    // the list. Nothing is configured.
    const HANDLE port = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
      continue;
    }
    ports.push_back(name);
    ::CloseHandle(port);
  }
  return ports;
}

}  // namespace kerno
