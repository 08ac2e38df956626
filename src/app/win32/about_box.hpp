#pragma once

#include <windows.h>

#include "ui/win32/bevel_panel.hpp"
#include "ui/win32/modal_window.hpp"

namespace kerno {

// The About box: built hidden at start-up, shown modally centred on the screen. Enter, the OK
// button and the close box close it; Escape does not. It always shows the four placeholder
// captions and an empty image area.
class TAboutBox final : public win32::ModalWindow {
 public:
  TAboutBox();
  ~TAboutBox() override;
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;

  HWND Handle() const { return window_; }
  // The modal result: 1 (OK) for Enter and the OK button, 2 (Cancel) for the close box.
  int ShowModal() override;

  win32::BevelPanel Panel1;
  HWND OKButton = nullptr;
  HWND ProgramIcon = nullptr;
  HWND ProductName = nullptr;
  HWND Version = nullptr;
  HWND Copyright = nullptr;
  HWND Comments = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  HWND AddControl(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, const RECT& place, int id);
  void Finish(int result);

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  int modal_result_ = 0;
};

}  // namespace kerno
