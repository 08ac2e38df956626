/*
 * On WM_PAINT the whole client area goes into a memory bitmap filled with the theme surface, the
 * subclass's Paint draws on it, and the result is copied to the screen in one step.
 */
#include "ui/win32/drawn_control.hpp"

#include "ui/win32/graphite_theme.hpp"

namespace kerno::win32 {

void DrawnControl::Create(HWND parent, const RECT& place, int id, DWORD style) {
  // No class background brush: PaintBuffered lays the surface itself.
  RegisterClassOnce(class_name_, nullptr);
  CreateOwnedWindow(0, class_name_, L"", WS_CHILD | WS_VISIBLE | style, place, parent, id);
}

void DrawnControl::Redraw() const {
  if (Handle() != nullptr) {
    ::InvalidateRect(Handle(), nullptr, FALSE);
  }
}

void DrawnControl::PaintBuffered() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(Handle(), &paint);
  RECT area;
  ::GetClientRect(Handle(), &area);
  HDC buffer = ::CreateCompatibleDC(dc);
  // The bitmap matches the window's context rather than the memory one, so it has screen colours;
  // the client rectangle starts at 0, 0, so right and bottom are its size.
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, area.right, area.bottom);
  HGDIOBJ old_bitmap = ::SelectObject(buffer, bitmap);
  ::FillRect(buffer, &area, graphite::SurfaceBrush());
  Paint(buffer, area);
  ::BitBlt(dc, 0, 0, area.right, area.bottom, buffer, 0, 0, SRCCOPY);
  ::SelectObject(buffer, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(buffer);
  ::EndPaint(Handle(), &paint);
}

LRESULT DrawnControl::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      PaintBuffered();
      return 0;
    case WM_ERASEBKGND:
      // Claiming the erase done keeps the background from being blanked before each buffered
      // paint.
      return 1;
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(wparam);
      // The low word of lparam asks for a repaint with the new font.
      if (LOWORD(lparam) != 0) {
        Redraw();
      }
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: {
      // The default procedure stores the text, then the control repaints to show it.
      const LRESULT result = ::DefWindowProcW(Handle(), message, wparam, lparam);
      Redraw();
      return result;
    }
    case WM_ENABLE:
      Redraw();
      return 0;
    case WM_TIMER:
      TimerTick();
      return 0;
    default:
      return ::DefWindowProcW(Handle(), message, wparam, lparam);
  }
}

}  // namespace kerno::win32
