#pragma once

#include "ui/win32/drawn_control.hpp"

namespace kerno::win32 {

// One of the three indicators: a circle whose diameter is the smaller side of its box, centred
// in it, outlined one black pixel wide and filled with its brush colour.
class CircleShape : public DrawnControl {
 public:
  CircleShape() : DrawnControl(L"KernoCircleShape") {}

  void SetBrushColor(COLORREF colour);
  COLORREF BrushColor() const { return brush_color_; }

 protected:
  void Paint(HDC dc, const RECT& area) override;

 private:
  COLORREF brush_color_ = 0;
};

}  // namespace kerno::win32
