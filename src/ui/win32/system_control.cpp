/*
 * Makes a visible child control of a system window class, with `id` as its control identifier and
 * `font` set without a redraw, and throws when the system makes no window.
 */
#include "ui/win32/system_control.hpp"

#include <stdexcept>

namespace kerno::win32 {

HWND CreateSystemControl(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, const RECT& place,
                         int id, HFONT font, DWORD ex_style) {
  // The creation parameter is null, so the control keeps its own class's window procedure.
  HWND control = ::CreateWindowExW(ex_style, class_name, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                   nullptr);
  if (control == nullptr) {
    throw std::runtime_error("a control cannot be created");
  }
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace kerno::win32
