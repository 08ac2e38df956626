#pragma once

#include <QComboBox>

namespace kerno {

// An editable port list that announces its drop-down before the list opens, so that a handler
// can rebuild the items the user is about to see.
class PortComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit PortComboBox(QWidget* parent);

  void showPopup() override;

 signals:
  void DropDown();
};

}  // namespace kerno
