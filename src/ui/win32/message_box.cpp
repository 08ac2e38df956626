#include "ui/win32/message_box.hpp"

#include <algorithm>

namespace kerno::win32 {
namespace {

// What the title bar puts beside the caption: the window's icon and its buttons, with their
// margins.
constexpr int kTitleBarControlsWidth = 160;

// The box being shown on this thread, until it has been widened.
thread_local struct PendingBox {
  HHOOK hook = nullptr;
  const std::wstring* caption = nullptr;
} pending;

int CaptionTextWidth(const std::wstring& caption) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  HFONT font = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) != FALSE
                   ? ::CreateFontIndirectW(&metrics.lfCaptionFont)
                   : nullptr;
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old_font = font != nullptr ? ::SelectObject(dc, font) : nullptr;
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  if (font != nullptr) {
    ::SelectObject(dc, old_font);
    ::DeleteObject(font);
  }
  ::ReleaseDC(nullptr, dc);
  return extent.cx;
}

BOOL CALLBACK ShiftChild(HWND child, LPARAM by) {
  RECT place;
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&place), 2);
  ::SetWindowPos(child, nullptr, place.left + static_cast<int>(by), place.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}

// Widens the box, keeps it centred on the screen and its text and button in its middle.
void FitCaption(HWND box, const std::wstring& caption) {
  RECT frame;
  ::GetWindowRect(box, &frame);
  const int width = frame.right - frame.left;
  const int needed = std::min(CaptionTextWidth(caption) + kTitleBarControlsWidth, ::GetSystemMetrics(SM_CXSCREEN));
  if (needed <= width) {
    return;
  }
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - needed) / 2;
  ::SetWindowPos(box, nullptr, left, frame.top, needed, frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
  ::EnumChildWindows(box, ShiftChild, (needed - width) / 2);
}

LRESULT CALLBACK WatchForTheBox(int code, WPARAM wparam, LPARAM lparam) {
  const HHOOK hook = pending.hook;
  if (code == HCBT_ACTIVATE && pending.caption != nullptr) {
    auto* window = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[16] = {};
    ::GetClassNameW(window, class_name, 16);
    if (std::wstring(class_name) == L"#32770") {
      FitCaption(window, *pending.caption);
      pending.caption = nullptr;
    }
  }
  return ::CallNextHookEx(hook, code, wparam, lparam);
}

}  // namespace

void ShowMessageBox(const std::wstring& caption, const std::wstring& text, UINT icon) {
  // A box shown from within another one's wait keeps the outer hook's state apart.
  const PendingBox outer = pending;
  pending.caption = &caption;
  pending.hook = ::SetWindowsHookExW(WH_CBT, WatchForTheBox, nullptr, ::GetCurrentThreadId());
  ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_OK | icon);
  if (pending.hook != nullptr) {
    ::UnhookWindowsHookEx(pending.hook);
  }
  pending = outer;
}

}  // namespace kerno::win32
