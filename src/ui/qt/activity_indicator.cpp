#include "ui/qt/activity_indicator.hpp"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kerno {
namespace {

constexpr int kFrameMilliseconds = 50;
constexpr int kFramesPerTurn = 36;
constexpr int kDotCount = 5;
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

ActivityIndicator::ActivityIndicator(QWidget* parent, QColor dot_color) : QWidget(parent), dot_color_(dot_color) {
  frame_timer_.setInterval(kFrameMilliseconds);
  connect(&frame_timer_, &QTimer::timeout, this, &ActivityIndicator::NextFrame);
}

void ActivityIndicator::SetAnimate(bool animate) {
  if (animate == Animate()) {
    return;
  }
  if (animate) {
    frame_ = 0;
    frame_timer_.start();
  } else {
    frame_timer_.stop();
  }
  update();
}

void ActivityIndicator::NextFrame() {
  frame_ = (frame_ + 1) % kFramesPerTurn;
  update();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
  if (!Animate()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot_color_);
  const double side = std::min(width(), height());
  const double dot_radius = side / 12;
  const double orbit = side / 2 - dot_radius - 1;
  const QPointF centre(width() / 2.0, height() / 2.0);
  for (int dot = 0; dot < kDotCount; ++dot) {
    // Each dot follows the one before it a few frames behind.
    const int frame = (frame_ - dot * kFramesBetweenDots + kFramesPerTurn) % kFramesPerTurn;
    const double phase = static_cast<double>(frame) / kFramesPerTurn;
    const double angle = AngleAt(phase);
    const QPointF at(centre.x() + orbit * std::sin(angle), centre.y() - orbit * std::cos(angle));
    painter.drawEllipse(at, dot_radius, dot_radius);
  }
}

}  // namespace kerno
