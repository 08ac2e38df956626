#pragma once

#include <windows.h>

#include <string>

namespace kerno::win32 {

// The system's message box with no owner window and the OK button alone, with `icon` (an MB_ICON
// value; none by default), made wide enough for its caption: a box sizes itself to its text,
// and the title bar cuts a caption that does not fit ("О…"). It stays centred on the screen.
// Returns once it is dismissed.
void ShowMessageBox(const std::wstring& caption, const std::wstring& text, UINT icon = 0);

}  // namespace kerno::win32
