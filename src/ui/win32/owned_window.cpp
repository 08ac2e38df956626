/*
 * Ties each window to the OwnedWindow object that makes it. CreateOwnedWindow passes the object as
 * the creation parameter. On WM_NCCREATE, WindowProc stores it in the window's user data, then
 * hands every later message to HandleMessage until WM_NCDESTROY unlinks the two.
 */
#include "ui/win32/owned_window.hpp"

#include <stdexcept>

namespace kerno::win32 {

void OwnedWindow::RegisterClassOnce(const wchar_t* class_name, HBRUSH background) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  // A class this module already knows is left as it is, so a later call's background is ignored.
  if (::GetClassInfoExW(instance, class_name, &window_class) != FALSE) {
    return;
  }
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = background;
  window_class.lpszClassName = class_name;
  if (::RegisterClassExW(&window_class) == 0) {
    throw std::runtime_error("a window class cannot be registered");
  }
}

void OwnedWindow::CreateOwnedWindow(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                                    const RECT& place, HWND parent, int id) {
  ::CreateWindowExW(ex_style, class_name, title, style, place.left, place.top, place.right - place.left,
                    place.bottom - place.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                    ::GetModuleHandleW(nullptr), this);
  // The return value is not read: WindowProc sets handle_ during WM_NCCREATE inside
  // CreateWindowExW, and WM_NCDESTROY clears it again, so null here means no linked window
  // survived creation.
  if (handle_ == nullptr) {
    throw std::runtime_error("a window cannot be created");
  }
}

LRESULT CALLBACK OwnedWindow::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<OwnedWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    owner->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  auto* owner = reinterpret_cast<OwnedWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Any message before WM_NCCREATE, or after the link is cleared, gets default handling.
  if (owner == nullptr) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  const LRESULT result = owner->HandleMessage(message, wparam, lparam);
  // The link is cleared only after HandleMessage, so the owner still sees WM_NCDESTROY; afterwards
  // Handle() returns null.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    owner->handle_ = nullptr;
  }
  return result;
}

}  // namespace kerno::win32
