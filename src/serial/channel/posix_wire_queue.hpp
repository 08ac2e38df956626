#pragma once

#include <string>

namespace kerno::posix {

// Whether the terminal at `path` is a UART or a USB-serial bridge: a driver whose queue and
// adapter take kilobytes that then leave at the line rate, far behind the host. A CDC-ACM device
// and a pseudo-terminal take data at their reader's pace, and a port whose driver cannot be told
// counts as neither.
bool QueuesAheadOfTheWire(const std::string& path);

}  // namespace kerno::posix
