/*
 * Turns a border choice into window styles and applies them to a live top-level window.
 * BorderWindowStyle picks the styles. ApplyBorderStyle swaps only the frame bits, then resizes the
 * outer rectangle so the client area stays where it was on screen.
 */
#include "ui/win32/window_border.hpp"

namespace kerno::win32 {
namespace {

constexpr DWORD kFrameStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME;

}  // namespace

DWORD BorderWindowStyle(TFormBorderStyle style) {
  const DWORD titled = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  switch (style) {
    case bsNone:
      return WS_POPUP;
    case bsSingle:
      return titled;
    case bsSizeable:
      break;
  }
  return titled | WS_THICKFRAME;
}

void ApplyBorderStyle(HWND window, TFormBorderStyle style) {
  // The client origin and size are read before the style changes, since a new frame moves the
  // client area.
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  RECT client;
  ::GetClientRect(window, &client);

  const DWORD window_style = (static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)) & ~kFrameStyles) |
                             BorderWindowStyle(style);
  ::SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(window_style));
  RECT frame{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  ::AdjustWindowRectEx(&frame, window_style, FALSE, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
  ::SetWindowPos(window, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace kerno::win32
