#pragma once

#include <QMessageBox>
#include <QString>

namespace kerno {

inline const QString kErrorCaption = QStringLiteral("Ошибка");

// A message box with no owner window: it waits until the user dismisses it, while the windows
// behind it stay usable.
void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon,
                    QMessageBox::StandardButton button = QMessageBox::Ok);

// The one form in which failures reach the user: caption "Ошибка", the OK button alone, no icon.
inline void ShowErrorBox(const QString& text) { ShowMessageBox(kErrorCaption, text); }

}  // namespace kerno
