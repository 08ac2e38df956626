/*
 * Fills the largest circle that fits its box, centred: in a 30 by 20 box the diameter is 20, left
 * 5 and top 0.
 */
#include "ui/win32/circle_shape.hpp"

#include <algorithm>

namespace kerno::win32 {

void CircleShape::SetBrushColor(COLORREF colour) {
  if (colour != brush_color_) {
    brush_color_ = colour;
    Redraw();
  }
}

void CircleShape::Paint(HDC dc, const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const int diameter = std::min(width, height);
  const int left = (width - diameter) / 2;
  const int top = (height - diameter) / 2;
  // A brush is made for each paint and deleted once the old brush is back in the context.
  HBRUSH brush = ::CreateSolidBrush(brush_color_);
  HGDIOBJ old_brush = ::SelectObject(dc, brush);
  HGDIOBJ old_pen = ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  ::Ellipse(dc, left, top, left + diameter, top + diameter);
  ::SelectObject(dc, old_pen);
  ::SelectObject(dc, old_brush);
  ::DeleteObject(brush);
}

}  // namespace kerno::win32
