#include "ui/activity_animation.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kerno::activity_animation {
namespace {

constexpr int kFramesBetweenDots = 2;
// How much a dot slows down at the top of its turn: 0 is an even speed, below 1 it never stops.
constexpr double kMomentum = 0.85;

// Where a dot is after `phase` (0 to 1) of its turn, as an angle from the top, clockwise. The
// speed is least at the top and greatest at the bottom, so the dots bunch up and spread out.
double AngleAt(double phase) {
  constexpr double kTurn = 2 * std::numbers::pi;
  return kTurn * phase - kMomentum * std::sin(kTurn * phase);
}

}  // namespace

std::array<Dot, kDotCount> DotsAt(int frame, double left, double top, double width, double height) {
  const double side = std::min(width, height);
  const double radius = side / 12;
  const double orbit = side / 2 - radius - 1;
  const double centre_x = left + width / 2;
  const double centre_y = top + height / 2;
  std::array<Dot, kDotCount> dots{};
  for (int dot = 0; dot < kDotCount; ++dot) {
    // Each dot follows the one before it a few frames behind.
    const int own_frame = (frame - dot * kFramesBetweenDots + kFramesPerTurn) % kFramesPerTurn;
    const double angle = AngleAt(static_cast<double>(own_frame) / kFramesPerTurn);
    dots[static_cast<std::size_t>(dot)] = {centre_x + orbit * std::sin(angle), centre_y - orbit * std::cos(angle),
                                           radius};
  }
  return dots;
}

}  // namespace kerno::activity_animation
