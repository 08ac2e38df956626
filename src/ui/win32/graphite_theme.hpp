#pragma once

#include <windows.h>

namespace kerno::win32 {

// The graphite look of both windows, as far as the system's controls let it be changed: dark
// surfaces, light text, aqua for what is active. The combo box's frame and arrow and the edit
// fields' frames keep the system's look.
namespace graphite {

inline constexpr COLORREF kSurface = RGB(0x33, 0x37, 0x3D);
inline constexpr COLORREF kText = RGB(0xE2, 0xE5, 0xEA);
inline constexpr COLORREF kDisabledText = RGB(0x80, 0x86, 0x8F);
inline constexpr COLORREF kField = RGB(0x25, 0x28, 0x2D);
inline constexpr COLORREF kDisabledField = RGB(0x2D, 0x30, 0x35);
inline constexpr COLORREF kEdge = RGB(0x1F, 0x22, 0x26);
inline constexpr COLORREF kLightEdge = RGB(0x4F, 0x55, 0x5D);
inline constexpr COLORREF kAqua = RGB(0x3F, 0xB8, 0xD8);
inline constexpr COLORREF kDeepAqua = RGB(0x2A, 0x9C, 0xC0);
inline constexpr COLORREF kStatusSurface = RGB(0x2A, 0x2D, 0x32);
inline constexpr COLORREF kStatusText = RGB(0xC8, 0xCC, 0xD2);

// Brushes made once for the program's life.
HBRUSH SurfaceBrush();
HBRUSH FieldBrush();
HBRUSH DisabledFieldBrush();

// What a themed window does with a message it has no case for: it answers a child control's
// request to its parent for colours (WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORLISTBOX,
// WM_CTLCOLORBTN) or for drawing a push button made with BS_OWNERDRAW (WM_DRAWITEM), and passes
// anything else to DefWindowProcW.
LRESULT DefaultThemedProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A push button made with BS_OWNERDRAW, which the theme paints: it lights up under the pointer.
void StylePushButton(HWND button);

// A progress bar painted in the theme's colours, a gradient chunk in a dark rounded track; it
// keeps its range, step and position.
void StyleProgressBar(HWND bar);

// A status bar painted in the theme's colours; it keeps its text and font.
void StyleStatusBar(HWND bar);

// Lets a container control (a panel) pass the colour and drawing requests of its children on
// to its own parent, where the theme answers them.
void ForwardChildRequestsToParent(HWND container);

}  // namespace graphite
}  // namespace kerno::win32
