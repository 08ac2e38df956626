#include "app/qt/kerno_application.hpp"

#include <QLibraryInfo>
#include <exception>

#include "ui/qt/message_box.hpp"

namespace kerno {

KernoApplication::KernoApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Without the translation (a build run from its folder on a bare system) Qt's texts stay in
  // English; nothing else depends on it.
  if (qt_russian_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qt_russian_);
  }
}

bool KernoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowMessageBox(applicationName(), QString::fromLocal8Bit(error.what()), QMessageBox::Critical);
  } catch (...) {
    ShowMessageBox(applicationName(), QStringLiteral("Unknown exception"), QMessageBox::Critical);
  }
  return false;
}

}  // namespace kerno
