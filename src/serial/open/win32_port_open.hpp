#pragma once

#include <windows.h>

#include <string>

namespace kerno::win32 {

// Opens the COM port `name` ("COM3") the one way a port is opened here, whether to list it or to
// use it: through "\\.\" and the name, the only path that reaches COM10 and above; exclusive, so
// that a port another program holds is refused; synchronous, no overlapped I/O. Returns
// INVALID_HANDLE_VALUE when the port does not open, GetLastError telling why.
HANDLE OpenPortExclusive(const std::string& name);

}  // namespace kerno::win32
