#pragma once

namespace kerno::cli {

// Ctrl-C and SIGTERM end a run the way closing the window does. The first one only raises a
// flag that the run's polls look at; a second one ends the program at once, for a run stuck in
// a long stretch of streaming that looks at nothing.
void InstallInterruptHandler();
bool Interrupted();

}  // namespace kerno::cli
