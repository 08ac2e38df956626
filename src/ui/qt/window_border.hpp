#pragma once

#include "ui/control_states.hpp"

class QWidget;

namespace kerno {

// Gives a top-level window one of the border styles. Its client area keeps its place and size,
// and it keeps only the system menu, minimise and close boxes: never a maximise box.
void ApplyBorderStyle(QWidget& window, TFormBorderStyle style);

}  // namespace kerno
