/*
 * Shows in a status bar the hint kept for each watched widget: Add stores the hint and filters the
 * widget's events, entering shows the hint, leaving clears the bar, and an enabled-state change
 * under the pointer shows it again.
 */
#include "ui/qt/status_bar_hints.hpp"

#include <QEvent>
#include <QStatusBar>
#include <QWidget>

namespace kerno {

StatusBarHints::StatusBarHints(QStatusBar& bar) : QObject(&bar), bar_(bar) {}

void StatusBarHints::Add(QWidget& control, const QString& hint) {
  hints_.insert(&control, hint);
  control.installEventFilter(this);
}

bool StatusBarHints::eventFilter(QObject* watched, QEvent* event) {
  const auto* control = qobject_cast<const QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Enter:
      ShowHintOf(*control);
      break;
    case QEvent::Leave:
      bar_.clearMessage();
      break;
    case QEvent::EnabledChange:
      // Start turning usable under a resting pointer shows its hint without a move.
      if (control->underMouse()) {
        ShowHintOf(*control);
      }
      break;
    default:
      break;
  }
  // Returning false lets every event go on to the control as well.
  return false;
}

void StatusBarHints::ShowHintOf(const QWidget& control) {
  // A disabled control gets an empty message, so disabling it under the pointer blanks the bar.
  bar_.showMessage(control.isEnabled() ? HintOf(control) : QString());
}

}  // namespace kerno
