/*
 * Any exception of any type that escapes start_up is caught here and turns into the stop box and
 * the exit code.
 */
#include "ui/start_up_rule.hpp"

namespace kerno {

int GuardStartUp(const std::function<int()>& start_up, const std::function<void(const char* text)>& show_stop_box) {
  try {
    return start_up();
  } catch (...) {
    show_stop_box(kAbnormalTerminationText);
    return kAbnormalTerminationExitCode;
  }
}

}  // namespace kerno
