#pragma once

#include <string>
#include <vector>

#include "serial/port_discovery.hpp"

namespace kerno::cli {

// One port a line: the name, then its description, the descriptions lined up in one column.
std::string PortListText(const std::vector<PortInfo>& ports);

// One JSON array on one line: an object per port with its name, description, driver and the USB
// fields, null where the system shows nothing.
std::string PortListJson(const std::vector<PortInfo>& ports);

}  // namespace kerno::cli
