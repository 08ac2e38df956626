#pragma once

#include <functional>

#include "ui/start_up_rule.hpp"

namespace kerno {

class TKernoForm;

namespace win32 {

// Runs `start_up` and returns its result; an exception that escapes it ends the program by the
// start-up rule, its stop box the system's.
int RunStartUp(const std::function<int()>& start_up);

// The program from start to end: the common controls, the main window (shown at once), the
// hidden About box, the message loop until the main window ends the program; then the About
// box and the main window are destroyed, in that order. Returns 0.
int RunApplication();

// Takes the messages off the queue until the program is told to end.
void RunMessageLoop(TKernoForm& form);

}  // namespace win32
}  // namespace kerno
