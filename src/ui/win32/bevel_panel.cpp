/*
 * Draws the bevel as four one-pixel lines over the surface the buffered paint has already laid,
 * making and deleting a pen for each line.
 */
#include "ui/win32/bevel_panel.hpp"

#include "ui/win32/graphite_theme.hpp"

namespace kerno::win32 {
namespace {

void Line(HDC dc, COLORREF colour, POINT from, POINT to) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  ::MoveToEx(dc, from.x, from.y, nullptr);
  ::LineTo(dc, to.x, to.y);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);
}

}  // namespace

void BevelPanel::Create(HWND parent, const RECT& place, int id) {
  // Clipping children keeps the panel's paint off the controls inside it.
  DrawnControl::Create(parent, place, id, WS_CLIPCHILDREN);
  graphite::ForwardChildRequestsToParent(Handle());
}

void BevelPanel::Paint(HDC dc, const RECT& area) {
  // The client rectangle's right and bottom lie just outside it, so the last column and row are
  // one less; LineTo stops short of its end point, so lines may run to area.right.
  const LONG right = area.right - 1;
  const LONG bottom = area.bottom - 1;
  Line(dc, graphite::kEdge, {area.left, bottom}, {area.left, area.top});
  Line(dc, graphite::kEdge, {area.left, area.top}, {area.right, area.top});
  Line(dc, graphite::kLightEdge, {right, area.top + 1}, {right, bottom});
  Line(dc, graphite::kLightEdge, {area.left + 1, bottom}, {area.right, bottom});
}

}  // namespace kerno::win32
