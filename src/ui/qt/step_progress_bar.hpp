#pragma once

#include <QProgressBar>

namespace kerno {

// A progress bar that advances by a set step and stops at its top: a run that takes one step
// more than the range leaves the bar full instead of starting it over from empty.
class StepProgressBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit StepProgressBar(QWidget* parent);

  int Step() const { return step_; }
  void SetStep(int step) { step_ = step; }
  void StepIt();

 private:
  int step_ = 10;
};

}  // namespace kerno
