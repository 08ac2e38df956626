#pragma once

#include <string>
#include <vector>

namespace kerno::posix {

// Names of the serial terminals of this machine (ttyS0, ttyUSB0) in ascending order, read from
// the kernel's tty class folder (normally /sys/class/tty): terminals with a device behind them,
// except unconfigured legacy UARTs and the tty that serves as the system console, which is never
// touched.
std::vector<std::string> SerialTtyNames(const std::string& tty_class_dir);

}  // namespace kerno::posix
