#pragma once

#include <array>

// The activity indicator's animation, the same on every toolkit: five dots chase each other
// round a circle, slow at the top and fast at the bottom, one frame every 50 ms while it
// animates. A toolkit only paints the dots where this puts them.

namespace kerno::activity_animation {

inline constexpr int kFrameMilliseconds = 50;
inline constexpr int kFramesPerTurn = 36;
inline constexpr int kDotCount = 5;

struct Dot {
  double x;
  double y;
  double radius;
};

// The frame after `frame`: the animation starts at frame 0 and goes round.
constexpr int NextFrame(int frame) { return (frame + 1) % kFramesPerTurn; }

// The dots of `frame` (0 to kFramesPerTurn - 1) in an area of `width` × `height` pixels whose
// top left corner is at (`left`, `top`): centres and radius.
std::array<Dot, kDotCount> DotsAt(int frame, double left, double top, double width, double height);

}  // namespace kerno::activity_animation
