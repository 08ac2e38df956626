/*
 * Wraps Qt's event delivery in a try block. A std::exception shows its what() text, read in the
 * local 8-bit encoding, and any other throw shows a fixed text; both appear in a critical box.
 */
#include "app/kerno_application.hpp"

#include <exception>

#include "ui/qt/message_box.hpp"

namespace kerno {

KernoApplication::KernoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KernoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowMessageBox(applicationName(), QString::fromLocal8Bit(error.what()), QMessageBox::Critical);
  } catch (...) {
    ShowMessageBox(applicationName(), QStringLiteral("Unknown exception"), QMessageBox::Critical);
  }
  // Reached only after a caught exception; false tells Qt that the event went unhandled.
  return false;
}

}  // namespace kerno
