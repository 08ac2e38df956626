#include "ui/qt/message_box.hpp"

#include <QEventLoop>

namespace kerno {

void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButton button) {
  QMessageBox box(icon, caption, text, button);
  // exec() would block every other window; the box belongs to no window, so only it waits.
  box.setWindowModality(Qt::NonModal);
  QEventLoop wait;
  QObject::connect(&box, &QMessageBox::finished, &wait, &QEventLoop::quit);
  box.show();
  wait.exec();
}

}  // namespace kerno
