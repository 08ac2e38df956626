#pragma once

#include <QMessageBox>
#include <QString>

namespace kerno {

// A message box with no owner window: it waits until the user dismisses it, while the windows
// behind it stay usable.
void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                    QMessageBox::StandardButton button = QMessageBox::Ok);

}  // namespace kerno
