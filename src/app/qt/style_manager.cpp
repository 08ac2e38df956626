/*
 * Maps a style name to a style-sheet resource. On success, the whole application switches to the
 * Fusion style with that sheet applied.
 */
#include "app/qt/style_manager.hpp"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

#include "ui/qt/message_box.hpp"

namespace kerno {
namespace {

QString ResourceOf(const QString& style_name) {
  return QStringLiteral(":/styles/%1.qss").arg(style_name.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
}

}  // namespace

bool TrySetStyle(const QString& name, bool report) {
  QFile sheet(ResourceOf(name));
  if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (report) {
      ShowMessageBox(QCoreApplication::applicationName(), QStringLiteral("Style '%1' not found").arg(name),
                     QMessageBox::Critical, QMessageBox::Close);
    }
    // On failure nothing is changed: the current style and sheet stay.
    return false;
  }
  // The sheet is written over Fusion, which draws alike on every desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Set on the application object, so every widget, including ones created later, takes the sheet.
  qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
  return true;
}

}  // namespace kerno
