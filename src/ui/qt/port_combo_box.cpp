#include "ui/qt/port_combo_box.hpp"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>

namespace kerno {
namespace {

// Shows the whole text selected, as a Tab into the field does, but scrolled to its start.
void SelectAllFromTheStart(QLineEdit& edit) {
  const auto length = static_cast<int>(edit.text().size());
  edit.setSelection(length, -length);
}

}  // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // A typed name is only ever read, never added to the list.
  setInsertPolicy(QComboBox::NoInsert);
  // Should an item be wider than the screen, its end goes, never the port's name at its start.
  view()->setTextElideMode(Qt::ElideRight);
  // A picked item reads "name — description", longer than the field: show its start, the name,
  // rather than the end of the description.
  connect(this, &QComboBox::textActivated, this, [this] { lineEdit()->setCursorPosition(0); });
}

void PortComboBox::showPopup() {
  emit DropDown();
  QComboBox::showPopup();
  FitPopupToItems();
}

void PortComboBox::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  // The keyboard selects the whole text, which leaves the caret at its end and scrolls the name
  // out of the field.
  if (lineEdit()->hasSelectedText() && lineEdit()->selectedText() == lineEdit()->text()) {
    SelectAllFromTheStart(*lineEdit());
  }
}

void PortComboBox::FitPopupToItems() {
  QWidget* popup = view()->window();
  if (popup == this->window() || count() == 0) {
    return;
  }
  const QMargins frame = popup->contentsMargins();
  const int scroll_bar = view()->verticalScrollBar()->isVisible() ? view()->verticalScrollBar()->width() : 0;
  const int needed = view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + frame.left() + frame.right() +
                     scroll_bar;
  const QRect screen_area = popup->screen()->availableGeometry();
  const int width = std::min(std::max(popup->width(), needed), screen_area.width());
  if (width == popup->width()) {
    return;
  }
  QRect place = popup->geometry();
  place.setWidth(width);
  // It opens under the field and grows to the right, as far as the screen lets it.
  if (place.right() > screen_area.right()) {
    place.moveRight(screen_area.right());
  }
  popup->setGeometry(place);
}

}  // namespace kerno
