#pragma once

#include <string>

namespace kerno::cli {

// Whether pacing the writes to `port` can help a device with a small buffer: on a UART or a
// USB-serial bridge, whose own buffers the host would otherwise fill far ahead of the wire. A
// CDC-ACM device and a pseudo-terminal take data at the speed of their reader, so pacing would
// only slow them down; a port whose driver cannot be told is not paced either.
bool PacingHelps(const std::string& port);

}  // namespace kerno::cli
