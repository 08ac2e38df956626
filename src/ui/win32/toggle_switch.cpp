/*
 * Draws a switch that only shows a state. SetState stores the flag and makes the matching caption
 * the window's text. Paint reads the same flag to draw a rounded track, deep aqua when on, with a
 * round thumb at its left or right end and the caption to the right of the track. Everything is
 * drawn in the disabled ink when the window is disabled. Paint restores each object it selects
 * into the device context and deletes the pen and brushes it creates.
 */
#include "ui/win32/toggle_switch.hpp"

#include <utility>

#include "ui/win32/graphite_theme.hpp"

namespace kerno::win32 {
namespace {

constexpr int kTrackWidth = 40;
constexpr int kCaptionGap = 6;
constexpr int kThumbInset = 3;

}  // namespace

ToggleSwitch::ToggleSwitch(std::wstring on_caption, std::wstring off_caption)
    : DrawnControl(L"KernoToggleSwitch"), on_caption_(std::move(on_caption)), off_caption_(std::move(off_caption)) {}

void ToggleSwitch::SetState(bool on) {
  on_ = on;
  // The caption is the window's text, so that it reads like any other control's.
  ::SetWindowTextW(Handle(), (on_ ? on_caption_ : off_caption_).c_str());
}

void ToggleSwitch::Paint(HDC dc, const RECT& area) {
  const bool enabled = ::IsWindowEnabled(Handle()) != FALSE;
  const COLORREF ink = enabled ? graphite::kText : graphite::kDisabledText;
  const int height = area.bottom - area.top;

  HPEN pen = ::CreatePen(PS_SOLID, 1, ink);
  HBRUSH track_brush = ::CreateSolidBrush(on_ ? graphite::kDeepAqua : graphite::kSurface);
  HGDIOBJ old_pen = ::SelectObject(dc, pen);
  HGDIOBJ old_brush = ::SelectObject(dc, track_brush);
  ::RoundRect(dc, area.left, area.top, area.left + kTrackWidth, area.bottom, height, height);

  // Thumb diameter is the track's height less the inset above and below, e.g. a 20-pixel track
  // gives 20 - 6 = 14.
  const int thumb = height - 2 * kThumbInset;
  // When on, with area.left 0 and a 14-pixel thumb, the thumb starts at 40 - 3 - 14 = 23, 3 pixels
  // short of the track's right end; when off, it starts at 3.
  const int thumb_left = on_ ? area.left + kTrackWidth - kThumbInset - thumb : area.left + kThumbInset;
  HBRUSH thumb_brush = ::CreateSolidBrush(ink);
  ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::SelectObject(dc, thumb_brush);
  ::Ellipse(dc, thumb_left, area.top + kThumbInset, thumb_left + thumb + 1, area.top + kThumbInset + thumb + 1);
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
  ::DeleteObject(thumb_brush);
  ::DeleteObject(track_brush);
  ::DeleteObject(pen);

  const std::wstring& caption = on_ ? on_caption_ : off_caption_;
  HGDIOBJ old_font = ::SelectObject(dc, Font());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ink);
  RECT caption_area{area.left + kTrackWidth + kCaptionGap, area.top, area.right, area.bottom};
  ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &caption_area,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, old_font);
}

}  // namespace kerno::win32
