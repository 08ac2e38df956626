#include "ui/qt/window_border.hpp"

#include <QWidget>

namespace kerno {
namespace {

Qt::WindowFlags FlagsOf(TFormBorderStyle style) {
  const Qt::WindowFlags titled = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  switch (style) {
    case bsNone:
      return Qt::Window | Qt::FramelessWindowHint;
    case bsSingle:
      return titled | Qt::MSWindowsFixedSizeDialogHint;
    case bsSizeable:
      break;
  }
  return titled;
}

}  // namespace

void ApplyBorderStyle(QWidget& window, TFormBorderStyle style) {
  const QRect client = window.geometry();
  const bool shown = window.isVisible();
  if (style == bsSizeable) {
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    window.setFixedSize(client.size());
  }
  window.setWindowFlags(FlagsOf(style));
  window.setGeometry(client);
  // A new frame means a new native window, and Qt hides the window to make one. A window that
  // was closed meanwhile must stay closed.
  if (shown) {
    window.show();
  }
}

}  // namespace kerno
