#pragma once

#include <windows.h>

namespace kerno::win32 {

// Makes one of the system's controls (a label, a button, an edit field...) as a visible child of
// `parent` at `place` (client pixels of the parent), drawn in `font`. Throws when the system
// makes no window.
HWND CreateSystemControl(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style, const RECT& place,
                         int id, HFONT font, DWORD ex_style = 0);

}  // namespace kerno::win32
