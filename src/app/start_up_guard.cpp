/*
 * Runs the start-up function and turns an exception of any type into a stop box and the fixed
 * abnormal-termination exit code.
 */
#include "app/start_up_guard.hpp"

#include <QCoreApplication>
#include <QFileInfo>

#include "ui/qt/message_box.hpp"

namespace kerno {

int RunStartUp(const std::function<int()>& start_up) {
  try {
    return start_up();
  } catch (...) {
    ShowMessageBox(QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                   QStringLiteral("Abnormal program termination"), QMessageBox::Critical);
    return kAbnormalTerminationExitCode;
  }
}

}  // namespace kerno
