#pragma once

#include <string>

namespace kerno {

// Whether the port `name` (as SerialChannel::Open takes it) is a UART or a USB-serial bridge: a
// driver whose queue and adapter take kilobytes that then leave at the line rate, far behind the
// host. A CDC-ACM device and a pseudo-terminal take data at their reader's pace, and a port whose
// driver cannot be told counts as neither. On Windows a COM port's driver is not looked up: every
// port counts as one, as the channel's room rule there takes it.
bool QueuesAheadOfTheWire(const std::string& name);

}  // namespace kerno
