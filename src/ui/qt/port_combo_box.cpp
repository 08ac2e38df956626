#include "ui/qt/port_combo_box.hpp"

#include <QLineEdit>

namespace kerno {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // A typed name is only ever read, never added to the list.
  setInsertPolicy(QComboBox::NoInsert);
  // A picked item reads "name — description", longer than the field: show its start, the name,
  // rather than the end of the description.
  connect(this, &QComboBox::textActivated, this, [this] { lineEdit()->setCursorPosition(0); });
}

void PortComboBox::showPopup() {
  emit DropDown();
  QComboBox::showPopup();
}

}  // namespace kerno
