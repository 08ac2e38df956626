#include "ui/win32/activity_indicator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kerno::win32 {
namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMilliseconds = 50;
constexpr int kFrames = 40;
constexpr int kDots = 5;
constexpr int kDotSpacing = 3;  // frames between one dot and the next

// The share of a turn that a dot has covered after `phase` of the cycle: an eased curve, slow
// near the top of the circle and fast through the bottom.
double TurnCovered(double phase) { return phase - 0.14 * std::sin(2 * std::numbers::pi * phase); }

}  // namespace

void ActivityIndicator::SetAnimate(bool animate) {
  if (animate == animate_) {
    return;
  }
  animate_ = animate;
  frame_ = 0;
  if (animate_) {
    ::SetTimer(Handle(), kFrameTimer, kFrameMilliseconds, nullptr);
  } else {
    ::KillTimer(Handle(), kFrameTimer);
  }
  Redraw();
}

void ActivityIndicator::TimerTick() {
  frame_ = (frame_ + 1) % kFrames;
  Redraw();
}

void ActivityIndicator::Paint(HDC dc, const RECT& area) {
  if (!animate_) {
    return;
  }
  const int side = std::min(area.right - area.left, area.bottom - area.top);
  const double radius = side / 12.0;
  const double orbit = side / 2.0 - radius - 1;
  const double centre_x = (area.left + area.right) / 2.0;
  const double centre_y = (area.top + area.bottom) / 2.0;
  HGDIOBJ old_pen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  HGDIOBJ old_brush = ::SelectObject(dc, ::GetStockObject(WHITE_BRUSH));
  for (int dot = 0; dot < kDots; ++dot) {
    const int frame = (frame_ + kFrames - dot * kDotSpacing) % kFrames;
    const double angle = 2 * std::numbers::pi * TurnCovered(static_cast<double>(frame) / kFrames);
    const double x = centre_x + orbit * std::sin(angle);
    const double y = centre_y - orbit * std::cos(angle);
    ::Ellipse(dc, static_cast<int>(std::lround(x - radius)), static_cast<int>(std::lround(y - radius)),
              static_cast<int>(std::lround(x + radius)) + 1, static_cast<int>(std::lround(y + radius)) + 1);
  }
  ::SelectObject(dc, old_brush);
  ::SelectObject(dc, old_pen);
}

}  // namespace kerno::win32
