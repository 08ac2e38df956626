#pragma once

#include <string>
#include <vector>

namespace kerno::posix {

// Serial devices of this machine as /dev paths in ascending order, read from the kernel's tty
// class folder (normally /sys/class/tty): devices with a driver behind them, except unconfigured
// legacy UARTs and the tty that serves as the system console, which is never touched.
std::vector<std::string> SerialDeviceCandidates(const std::string& tty_class_dir);

}  // namespace kerno::posix
