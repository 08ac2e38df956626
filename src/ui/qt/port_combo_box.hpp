#pragma once

#include <QComboBox>

class QFocusEvent;

namespace kerno {

// An editable port list that announces its drop-down before the list opens, so that a handler
// can rebuild the items the user is about to see. Its items read "name — description": the
// field and the list always show the name, and the list is as wide as its items need.
class PortComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit PortComboBox(QWidget* parent);

  void showPopup() override;

 signals:
  void DropDown();

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  void FitPopupToItems();
};

}  // namespace kerno
