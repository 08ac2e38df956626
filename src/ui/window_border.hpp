#pragma once

class QWidget;

namespace kerno {

enum TFormBorderStyle {
  bsNone,      // no border and no title bar
  bsSingle,    // a title bar and a border that cannot be dragged: the size is fixed
  bsSizeable,  // a title bar and a border that resizes the window
};

// Gives a top-level window one of the border styles. Its client area keeps its place and size,
// and it keeps only the system menu, minimise and close boxes: never a maximise box.
void ApplyBorderStyle(QWidget& window, TFormBorderStyle style);

}  // namespace kerno
