/*
 * StepIt clamps at maximum(): from 95 with the default step of 10, the bar lands on 100, not 105.
 */
#include "ui/qt/step_progress_bar.hpp"

#include <algorithm>

namespace kerno {

StepProgressBar::StepProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(false);
}

void StepProgressBar::StepIt() { setValue(std::min(value() + step_, maximum())); }

}  // namespace kerno
