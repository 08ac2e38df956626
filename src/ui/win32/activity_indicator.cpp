/*
 * Animates by a window timer: SetAnimate starts or stops it and resets the frame, each tick
 * advances the frame and asks for a repaint, and Paint draws the dots the shared animation places
 * for that frame.
 */
#include "ui/win32/activity_indicator.hpp"

#include <cmath>

#include "ui/activity_animation.hpp"

namespace kerno::win32 {
namespace {

constexpr UINT_PTR kFrameTimer = 1;

}  // namespace

void ActivityIndicator::SetAnimate(bool animate) {
  // The same state again does nothing, so a running animation is not restarted from its first
  // frame.
  if (animate == animate_) {
    return;
  }
  animate_ = animate;
  frame_ = 0;
  if (animate_) {
    ::SetTimer(Handle(), kFrameTimer, activity_animation::kFrameMilliseconds, nullptr);
  } else {
    ::KillTimer(Handle(), kFrameTimer);
  }
  Redraw();
}

void ActivityIndicator::TimerTick() {
  frame_ = activity_animation::NextFrame(frame_);
  Redraw();
}

void ActivityIndicator::Paint(HDC dc, const RECT& area) {
  if (!animate_) {
    return;
  }
  const auto dots = activity_animation::DotsAt(frame_, area.left, area.top, area.right - area.left,
                                               area.bottom - area.top);
  HGDIOBJ old_pen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
  // GDI leaves out the right and bottom edge of the box, hence the +1: x 10 with radius 2.5 gives
  // 8 to 14.
  for (const activity_animation::Dot& dot : dots) {
    ::Ellipse(dc, static_cast<int>(std::lround(dot.x - dot.radius)), static_cast<int>(std::lround(dot.y - dot.radius)),
              static_cast<int>(std::lround(dot.x + dot.radius)) + 1,
              static_cast<int>(std::lround(dot.y + dot.radius)) + 1);
  }
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
}

}  // namespace kerno::win32
