#pragma once

#include <functional>

// What happens when start-up itself fails, the same on every toolkit.

namespace kerno {

inline constexpr char kAbnormalTerminationText[] = "Abnormal program termination";
inline constexpr int kAbnormalTerminationExitCode = 3;

// Runs `start_up` and returns its exit code. An exception that escapes it ends the program:
// `show_stop_box` shows kAbnormalTerminationText in a box with a stop icon, captioned with the
// program's file name, and the exit code is kAbnormalTerminationExitCode.
int GuardStartUp(const std::function<int()>& start_up, const std::function<void(const char* text)>& show_stop_box);

}  // namespace kerno
