/*
 * Gives system controls the theme's look: DefaultThemedProc answers the colour and owner-draw
 * requests children send their parent, subclass procedures paint the progress and status bars
 * whole or track the pointer over push buttons, and a forwarding subclass passes a panel's
 * children's requests upward. The hover state reaches DrawPushButton from HotTrackingProc as a
 * window property.
 */
#include "ui/win32/graphite_theme.hpp"

#include <commctrl.h>

#include <string>

namespace kerno::win32::graphite {
namespace {

constexpr int kButtonRadius = 8;
// Set on a push button while the pointer is over it.
constexpr wchar_t kHotProperty[] = L"KernoHot";

HBRUSH SolidBrush(COLORREF colour) {
  // Kept until the program ends, as the system's stock brushes are.
  return ::CreateSolidBrush(colour);
}

// Read-only and disabled edit fields ask for colours with WM_CTLCOLORSTATIC, so the class name
// tells them from labels; a name too long for the buffer is cut and never matches.
bool IsEditField(HWND control) {
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  return std::wstring(name) == L"Edit";
}

// TRIVERTEX channels are 16 bits wide: the 8-bit value goes into the high byte, so 0xD8 becomes
// 0xD800.
TRIVERTEX Vertex(LONG x, LONG y, COLORREF colour) {
  return TRIVERTEX{x,
                   y,
                   static_cast<COLOR16>(GetRValue(colour) << 8),
                   static_cast<COLOR16>(GetGValue(colour) << 8),
                   static_cast<COLOR16>(GetBValue(colour) << 8),
                   0};
}

void FillVerticalGradient(HDC dc, const RECT& area, COLORREF top, COLORREF bottom) {
  TRIVERTEX corners[2] = {Vertex(area.left, area.top, top), Vertex(area.right, area.bottom, bottom)};
  GRADIENT_RECT rectangle{0, 1};
  ::GradientFill(dc, corners, 2, &rectangle, 1, GRADIENT_FILL_RECT_V);
}

using Painter = void (*)(HWND control, HDC dc, const RECT& area);

// A system control whose painting the theme does itself, with `painter`; everything else stays
// the control's.
LRESULT CALLBACK PaintedControlProc(HWND control, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                    DWORD_PTR painter) {
  if (message == WM_ERASEBKGND) {
    return 1;
  }
  if (message != WM_PAINT) {
    return ::DefSubclassProc(control, message, wparam, lparam);
  }
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(control, &paint);
  RECT area;
  ::GetClientRect(control, &area);
  // The painter's address travels as the subclass's reference data and is cast back here.
  reinterpret_cast<Painter>(painter)(control, dc, area);
  ::EndPaint(control, &paint);
  return 0;
}

void PaintStatusBar(HWND bar, HDC dc, const RECT& area) {
  HBRUSH background = ::CreateSolidBrush(kStatusSurface);
  ::FillRect(dc, &area, background);
  ::DeleteObject(background);
  RECT edge{area.left, area.top, area.right, area.top + 1};
  HBRUSH edge_brush = ::CreateSolidBrush(kEdge);
  ::FillRect(dc, &edge, edge_brush);
  ::DeleteObject(edge_brush);

  const int length = ::GetWindowTextLengthW(bar);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(bar, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  HGDIOBJ old_font = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(bar, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, kStatusText);
  // The text sits 4 pixels in from each side and below the top line; long text ends in an
  // ellipsis.
  RECT text_area{area.left + 4, area.top + 1, area.right - 4, area.bottom};
  ::DrawTextW(dc, text.c_str(), length, &text_area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  ::SelectObject(dc, old_font);
}

void PaintProgressBar(HWND bar, HDC dc, const RECT& area) {
  ::FillRect(dc, &area, SurfaceBrush());
  // A dark-edged rounded track with 6-pixel corners, filled with the field colour.
  HPEN edge = ::CreatePen(PS_SOLID, 1, kEdge);
  HGDIOBJ old_pen = ::SelectObject(dc, edge);
  HGDIOBJ old_brush = ::SelectObject(dc, FieldBrush());
  ::RoundRect(dc, area.left, area.top, area.right, area.bottom, 6, 6);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(edge);

  // TRUE asks for the low end of the range and FALSE for the high; 64-bit values keep the product
  // below from overflowing.
  const auto position = static_cast<long long>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
  const auto low = static_cast<long long>(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0));
  const auto high = static_cast<long long>(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0));
  // An empty range, or a position at or below the low end, draws no chunk and never divides by
  // zero.
  if (high > low && position > low) {
    RECT chunk{area.left + 2, area.top + 2, area.right - 2, area.bottom - 2};
    // The chunk sits 2 pixels inside the track: on a 204-pixel track with range 0 to 100 at
    // position 25, the inner 200 pixels give a chunk 50 wide.
    chunk.right = chunk.left + static_cast<LONG>((chunk.right - chunk.left) * (position - low) / (high - low));
    // The top half shades from a light aqua into aqua and the bottom half from aqua into deep
    // aqua.
    const RECT upper{chunk.left, chunk.top, chunk.right, (chunk.top + chunk.bottom) / 2};
    const RECT lower{chunk.left, upper.bottom, chunk.right, chunk.bottom};
    FillVerticalGradient(dc, upper, RGB(0x7F, 0xDC, 0xF4), kAqua);
    FillVerticalGradient(dc, lower, kAqua, kDeepAqua);
  }
}

// A push button lights up while the pointer is over it.
LRESULT CALLBACK HotTrackingProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  // Only the first move sets the property and arms one WM_MOUSELEAVE, so later moves do nothing;
  // leaving or destruction removes the property, and each change repaints the button.
  if (message == WM_MOUSEMOVE && ::GetPropW(button, kHotProperty) == nullptr) {
    ::SetPropW(button, kHotProperty, reinterpret_cast<HANDLE>(1));
    TRACKMOUSEEVENT leave{sizeof(TRACKMOUSEEVENT), TME_LEAVE, button, 0};
    ::TrackMouseEvent(&leave);
    ::InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_MOUSELEAVE || message == WM_NCDESTROY) {
    ::RemovePropW(button, kHotProperty);
    ::InvalidateRect(button, nullptr, FALSE);
  }
  return ::DefSubclassProc(button, message, wparam, lparam);
}

LRESULT CALLBACK ForwardingProc(HWND container, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_DRAWITEM:
    case WM_COMMAND:
      // These requests come from the panel's children; the reply of the panel's parent, a brush or
      // a result, goes straight back to the child, and button clicks reach that parent too.
      return ::SendMessageW(::GetParent(container), message, wparam, lparam);
    default:
      return ::DefSubclassProc(container, message, wparam, lparam);
  }
}

LRESULT ControlColours(UINT message, HDC dc, HWND control) {
  const bool enabled = ::IsWindowEnabled(control) != FALSE;
  ::SetTextColor(dc, enabled ? kText : kDisabledText);
  // Edit fields and list boxes get the opaque field colours, which the returned brush matches.
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX || IsEditField(control)) {
    ::SetBkColor(dc, enabled ? kField : kDisabledField);
    return reinterpret_cast<LRESULT>(enabled ? FieldBrush() : DisabledFieldBrush());
  }
  // Labels lie on the window's surface.
  ::SetBkMode(dc, TRANSPARENT);
  ::SetBkColor(dc, kSurface);
  // The brushes returned live as long as the program, as a brush handed back for painting must
  // outlast the paint.
  return reinterpret_cast<LRESULT>(SurfaceBrush());
}

void DrawPushButton(const DRAWITEMSTRUCT& item) {
  HDC dc = item.hDC;
  const RECT area = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  // Set by HotTrackingProc while the pointer is over the button.
  const bool hot = ::GetPropW(item.hwndItem, kHotProperty) != nullptr;

  ::FillRect(dc, &area, SurfaceBrush());
  // The region's right and bottom edges are exclusive, hence the +1; clipped to it, the fill
  // leaves the corners showing the surface.
  HRGN rounded = ::CreateRoundRectRgn(area.left, area.top, area.right + 1, area.bottom + 1, kButtonRadius,
                                      kButtonRadius);
  ::SelectClipRgn(dc, rounded);
  // Disabled wins over pressed, and pressed over hot.
  if (disabled) {
    HBRUSH flat = ::CreateSolidBrush(RGB(0x3B, 0x3F, 0x46));
    ::FillRect(dc, &area, flat);
    ::DeleteObject(flat);
  } else if (pressed) {
    FillVerticalGradient(dc, area, kDeepAqua, RGB(0x5F, 0xD0, 0xEE));
  } else {
    FillVerticalGradient(dc, area, hot ? RGB(0x62, 0x69, 0x73) : RGB(0x56, 0x5C, 0x65),
                         hot ? RGB(0x4A, 0x50, 0x58) : RGB(0x40, 0x45, 0x4C));
  }
  ::SelectClipRgn(dc, nullptr);
  ::DeleteObject(rounded);

  // The edge turns aqua when the button has the focus or the pointer.
  const COLORREF edge = disabled ? RGB(0x2A, 0x2D, 0x32) : (focused || hot ? kAqua : kEdge);
  HPEN pen = ::CreatePen(PS_SOLID, 1, edge);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::RoundRect(dc, area.left, area.top, area.right, area.bottom, kButtonRadius, kButtonRadius);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(pen);

  wchar_t caption[64] = {};
  const int length = ::GetWindowTextW(item.hwndItem, caption, 64);
  HGDIOBJ old_font = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, disabled ? kDisabledText : (pressed ? RGB(0xFF, 0xFF, 0xFF) : kText));
  RECT text_area = area;
  ::DrawTextW(dc, caption, length, &text_area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  ::SelectObject(dc, old_font);
}

}  // namespace

HBRUSH SurfaceBrush() {
  // Made on the first call and kept; the static is initialised once, even across threads.
  static const HBRUSH brush = SolidBrush(kSurface);
  return brush;
}

HBRUSH FieldBrush() {
  static const HBRUSH brush = SolidBrush(kField);
  return brush;
}

HBRUSH DisabledFieldBrush() {
  static const HBRUSH brush = SolidBrush(kDisabledField);
  return brush;
}

LRESULT DefaultThemedProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      // For these messages wparam is the child's device context and lparam the child's window.
      return ControlColours(message, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_DRAWITEM:
      // Every owner-drawn item that reaches here is drawn as a push button; TRUE reports it drawn.
      DrawPushButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    default:
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

void StylePushButton(HWND button) { ::SetWindowSubclass(button, HotTrackingProc, 0, 0); }

// The painter function goes in as the subclass's reference data for PaintedControlProc.
void StyleProgressBar(HWND bar) {
  ::SetWindowSubclass(bar, PaintedControlProc, 0, reinterpret_cast<DWORD_PTR>(&PaintProgressBar));
}

void StyleStatusBar(HWND bar) {
  ::SetWindowSubclass(bar, PaintedControlProc, 0, reinterpret_cast<DWORD_PTR>(&PaintStatusBar));
}

void ForwardChildRequestsToParent(HWND container) { ::SetWindowSubclass(container, ForwardingProc, 0, 0); }

}  // namespace kerno::win32::graphite
