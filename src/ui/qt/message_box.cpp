#include "ui/qt/message_box.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace kerno {
namespace {

// What a window manager puts beside the caption in the title bar: the window's icon and its
// buttons, with their margins.
constexpr int kTitleBarControlsWidth = 160;

// A box sizes itself to its text, and a short text leaves too little room for the caption,
// which the title bar then cuts ("Ош… ка"). The caption is measured in bold, as title bars
// mostly draw it.
int WidthForCaption(const QString& caption) {
  QFont title_font = QApplication::font();
  title_font.setBold(true);
  return QFontMetrics(title_font).horizontalAdvance(caption) + kTitleBarControlsWidth;
}

}  // namespace

void ShowMessageBox(const QString& caption, const QString& text, QMessageBox::Icon icon,
                    QMessageBox::StandardButton button) {
  QMessageBox box(icon, caption, text, button);
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid != nullptr) {
    grid->addItem(new QSpacerItem(WidthForCaption(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  // exec() would block every other window; the box belongs to no window, so only it waits.
  box.setWindowModality(Qt::NonModal);
  QEventLoop wait;
  QObject::connect(&box, &QMessageBox::finished, &wait, &QEventLoop::quit);
  box.show();
  wait.exec();
}

}  // namespace kerno
