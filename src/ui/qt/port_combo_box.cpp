#include "ui/qt/port_combo_box.hpp"

namespace kerno {

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // A typed name is only ever read, never added to the list.
  setInsertPolicy(QComboBox::NoInsert);
}

void PortComboBox::showPopup() {
  emit DropDown();
  QComboBox::showPopup();
}

}  // namespace kerno
