#pragma once

#include <functional>

#include "ui/start_up_rule.hpp"

namespace kerno {

// Runs start-up and returns its exit code; an exception that escapes it ends the program by the
// start-up rule, its stop box a Qt message box.
int RunStartUp(const std::function<int()>& start_up);

}  // namespace kerno
