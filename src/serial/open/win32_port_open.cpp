/*
 * Opens a COM port through the device namespace prefix with a share mode of 0, so a port that is
 * already held does not open.
 */
#include "serial/open/win32_port_open.hpp"

#include "platform/win32_wide_text.hpp"

namespace kerno::win32 {

HANDLE OpenPortExclusive(const std::string& name) {
  const std::wstring path = L"\\\\.\\" + Utf16FromUtf8(name);
  return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace kerno::win32
