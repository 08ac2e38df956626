#pragma once

#include <functional>

namespace kerno {

inline constexpr int kAbnormalTerminationExitCode = 3;

// Runs start-up and returns its exit code. An exception that escapes it ends the program: a
// stop box "Abnormal program termination" captioned with the program's file name, and exit
// code 3.
int RunStartUp(const std::function<int()>& start_up);

}  // namespace kerno
