#pragma once

#include <windows.h>

namespace kerno::win32 {

// A window that belongs to one C++ object: the object makes it, and every message the window
// gets goes to the object's HandleMessage, from the window's creation until it is gone.
class OwnedWindow {
 public:
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;

  // Null until the window is made and once it is gone.
  HWND Handle() const { return handle_; }

 protected:
  OwnedWindow() = default;
  ~OwnedWindow() = default;

  // Registers `class_name` for this process once, with the arrow cursor and `background`.
  static void RegisterClassOnce(const wchar_t* class_name, HBRUSH background);

  // Makes the window of a class registered above; `place` is in the parent's client pixels, or
  // on the screen for a window without a parent. Throws when the system makes no window.
  void CreateOwnedWindow(DWORD ex_style, const wchar_t* class_name, const wchar_t* title, DWORD style,
                         const RECT& place, HWND parent, int id);

  // What the window does with a message; DefWindowProcW for what the owner leaves alone.
  virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) = 0;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
};

}  // namespace kerno::win32
