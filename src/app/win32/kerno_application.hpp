#pragma once

#include <functional>

namespace kerno {

class TKernoForm;

namespace win32 {

// The exit code of a start-up that an exception ended.
inline constexpr int kAbnormalTerminationExitCode = 3;

// Runs `start_up` and returns its result. An exception that escapes it ends the program: a box
// with a stop icon reads "Abnormal program termination", captioned with the program's file
// name, and the result is kAbnormalTerminationExitCode.
int RunStartUp(const std::function<int()>& start_up);

// The program from start to end: the common controls, the main window (shown at once), the
// hidden About box, the message loop until the main window ends the program; then the About
// box and the main window are destroyed, in that order. Returns 0.
int RunApplication();

// Takes the messages off the queue until the program is told to end.
void RunMessageLoop(TKernoForm& form);

}  // namespace win32
}  // namespace kerno
