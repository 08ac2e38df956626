#pragma once

#include <windows.h>

#include "ui/win32/bevel_panel.hpp"
#include "ui/win32/modal_window.hpp"
#include "ui/win32/owned_window.hpp"

namespace kerno {

// The About box: built hidden at start-up, shown modally centred on the screen. Enter, the OK
// button and the close box close it; Escape does not. It always shows the four placeholder
// captions and an empty image area.
class TAboutBox final : public win32::ModalWindow, public win32::OwnedWindow {
 public:
  TAboutBox();
  ~TAboutBox() override;
  TAboutBox(const TAboutBox&) = delete;
  TAboutBox& operator=(const TAboutBox&) = delete;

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
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void Finish(int result);

  HFONT font_ = nullptr;
  int modal_result_ = 0;
};

}  // namespace kerno
