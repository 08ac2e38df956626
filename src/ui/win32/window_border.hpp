#pragma once

#include <windows.h>

#include "ui/control_states.hpp"

namespace kerno::win32 {

// The window styles of a main window with the given border: a title bar with the system menu,
// the minimise and the close box, never a maximise box; or nothing at all.
DWORD BorderWindowStyle(TFormBorderStyle style);

// Gives a top-level window one of the border styles. Its client area keeps its place on the
// screen and its size; a hidden window stays hidden.
void ApplyBorderStyle(HWND window, TFormBorderStyle style);

}  // namespace kerno::win32
