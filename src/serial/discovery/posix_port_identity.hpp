#pragma once

#include <string>

#include "serial/discovery/port_discovery.hpp"
#include "serial/open/posix_system_paths.hpp"

namespace kerno::posix {

// What the kernel tells of the terminal `tty_name` (ttyUSB0): for a USB adapter the maker,
// product, serial number and VID:PID of its USB device and its stable name under by-id; for any
// other port the driver's kind. Everything but the name; what cannot be read stays empty.
PortInfo DescribeTty(const SystemPaths& paths, const std::string& tty_name);

}  // namespace kerno::posix
