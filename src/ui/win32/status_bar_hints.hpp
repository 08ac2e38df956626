#pragma once

#include <windows.h>

#include <map>
#include <string>

namespace kerno::win32 {

// Hints reach the user through the status bar only, never as tooltips. Whenever the window has
// no pending work, the bar shows the hint of the control under the pointer. The system gives a
// disabled control's place to the window beneath it, so a greyed control shows nothing, as does
// any place without a hint of its own, and the pointer outside the window: the bar then shows its
// resting text, which is empty unless set.
class StatusBarHints {
 public:
  StatusBarHints(HWND window, HWND bar) : window_(window), bar_(bar) {}

  void Add(HWND control, std::wstring hint) { hints_[control] = std::move(hint); }
  void SetRestingText(std::wstring text) {
    resting_ = std::move(text);
    Update();
  }
  void Update();

 private:
  std::wstring HintAt(POINT screen_point) const;

  HWND window_;
  HWND bar_;
  std::map<HWND, std::wstring> hints_;
  std::wstring resting_;
  std::wstring shown_;
};

}  // namespace kerno::win32
