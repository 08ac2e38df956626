/*
 * Draws the waiting dots. SetAnimate starts or stops a frame timer, and each tick advances the
 * frame through activity_animation::NextFrame and repaints. paintEvent draws the dots that DotsAt
 * places for the current frame within the widget's width and height.
 */
#include "ui/qt/activity_indicator.hpp"

#include <QPainter>

#include "ui/activity_animation.hpp"

namespace kerno {

using namespace activity_animation;

ActivityIndicator::ActivityIndicator(QWidget* parent, QColor dot_color) : QWidget(parent), dot_color_(dot_color) {
  frame_timer_.setInterval(kFrameMilliseconds);
  connect(&frame_timer_, &QTimer::timeout, this, &ActivityIndicator::NextFrame);
}

void ActivityIndicator::SetAnimate(bool animate) {
  if (animate == Animate()) {
    return;
  }
  if (animate) {
    // Every restart begins again from the first frame.
    frame_ = 0;
    frame_timer_.start();
  } else {
    frame_timer_.stop();
  }
  // Repainting on stop clears the dots left from the last frame.
  update();
}

void ActivityIndicator::NextFrame() {
  frame_ = activity_animation::NextFrame(frame_);
  update();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
  // A stopped indicator paints nothing.
  if (!Animate()) {
    return;
  }
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dot_color_);
  for (const Dot& dot : DotsAt(frame_, 0, 0, width(), height())) {
    painter.drawEllipse(QPointF(dot.x, dot.y), dot.radius, dot.radius);
  }
}

}  // namespace kerno
