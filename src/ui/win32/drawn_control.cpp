#include "ui/win32/drawn_control.hpp"

#include "ui/win32/graphite_theme.hpp"

namespace kerno::win32 {

void DrawnControl::Create(HWND parent, const RECT& place, int id, DWORD style) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  if (::GetClassInfoExW(instance, class_name_, &window_class) == FALSE) {
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = class_name_;
    ::RegisterClassExW(&window_class);
  }
  ::CreateWindowExW(0, class_name_, L"", WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                    place.right - place.left, place.bottom - place.top, parent,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
}

void DrawnControl::Redraw() const {
  if (handle_ != nullptr) {
    ::InvalidateRect(handle_, nullptr, FALSE);
  }
}

void DrawnControl::PaintBuffered() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(handle_, &paint);
  RECT area;
  ::GetClientRect(handle_, &area);
  HDC buffer = ::CreateCompatibleDC(dc);
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, area.right, area.bottom);
  HGDIOBJ old_bitmap = ::SelectObject(buffer, bitmap);
  ::FillRect(buffer, &area, graphite::SurfaceBrush());
  Paint(buffer, area);
  ::BitBlt(dc, 0, 0, area.right, area.bottom, buffer, 0, 0, SRCCOPY);
  ::SelectObject(buffer, old_bitmap);
  ::DeleteObject(bitmap);
  ::DeleteDC(buffer);
  ::EndPaint(handle_, &paint);
}

LRESULT CALLBACK DrawnControl::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* control = static_cast<DrawnControl*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    control->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
  }
  auto* control = reinterpret_cast<DrawnControl*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (control == nullptr) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  switch (message) {
    case WM_PAINT:
      control->PaintBuffered();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      control->font_ = reinterpret_cast<HFONT>(wparam);
      if (LOWORD(lparam) != 0) {
        control->Redraw();
      }
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(control->font_);
    case WM_SETTEXT: {
      const LRESULT result = ::DefWindowProcW(window, message, wparam, lparam);
      control->Redraw();
      return result;
    }
    case WM_TIMER:
      control->TimerTick();
      return 0;
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      control->handle_ = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace kerno::win32
