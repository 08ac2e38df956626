/*
 * Gives the start-up rule its stop box: a critical Qt message box captioned with the executable's
 * bare file name.
 */
#include "app/qt/start_up_guard.hpp"

#include <QCoreApplication>
#include <QFileInfo>

#include "ui/qt/message_box.hpp"

namespace kerno {

int RunStartUp(const std::function<int()>& start_up) {
  return GuardStartUp(start_up, [](const char* text) {
    ShowMessageBox(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QString::fromUtf8(text),
                   QMessageBox::Critical);
  });
}

}  // namespace kerno
