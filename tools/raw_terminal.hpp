#pragma once

namespace kerno::sim {

// Puts the device's side of a line in raw mode. XON and XOFF are data on this line: a terminal
// that obeyed them would stall the host's writes whenever the device pauses it, and one that
// echoed would send the image back to the host.
void MakeRaw(int fd);

}  // namespace kerno::sim
