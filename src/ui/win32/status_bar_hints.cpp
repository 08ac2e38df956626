#include "ui/win32/status_bar_hints.hpp"

namespace kerno::win32 {

std::wstring StatusBarHints::HintAt(POINT screen_point) const {
  // The window under the pointer may be a part of a control (the edit field of the port list):
  // the hint is that of the nearest window up the chain that has one, up to the main window.
  for (HWND under = ::WindowFromPoint(screen_point); under != nullptr && under != window_; under = ::GetParent(under)) {
    const auto hint = hints_.find(under);
    if (hint != hints_.end()) {
      return ::IsWindowEnabled(under) != FALSE ? hint->second : std::wstring();
    }
    if ((::GetWindowLongPtrW(under, GWL_STYLE) & WS_CHILD) == 0) {
      break;  // another top-level window
    }
  }
  return {};
}

void StatusBarHints::Update() {
  POINT pointer;
  std::wstring hint;
  if (::GetCursorPos(&pointer) != FALSE && ::IsWindowVisible(window_) != FALSE) {
    hint = HintAt(pointer);
  }
  if (hint.empty()) {
    hint = resting_;
  }
  if (hint != shown_) {
    shown_ = hint;
    ::SetWindowTextW(bar_, shown_.c_str());
  }
}

}  // namespace kerno::win32
