#pragma once

// The line settings of the transfer on a POSIX terminal: 115200 baud, 8N1, raw, no flow control
// by the driver, DTR and RTS low.

#include "serial/open/port_open_failure.hpp"

namespace kerno::posix {

// Sets the line of the terminal `fd`. False, with `failure` saying why, when the driver refuses
// a setting or keeps another speed or frame than the one asked for.
bool ConfigureLine(int fd, PortOpenFailure& failure);

}  // namespace kerno::posix
