#pragma once

#include <QString>
#include <QWidget>

#include "ui/control_states.hpp"

namespace kerno {

// A two-state switch with the caption of its current state beside it. It only displays a state:
// nothing the user does flips it.
class ToggleSwitch : public QWidget {
  Q_OBJECT

 public:
  ToggleSwitch(QWidget* parent, QString on_caption, QString off_caption);

  TToggleSwitchState State() const { return state_; }
  void SetState(TToggleSwitchState state);
  QString Caption() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString on_caption_;
  QString off_caption_;
  TToggleSwitchState state_ = tssOff;
};

}  // namespace kerno
