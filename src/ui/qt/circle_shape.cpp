#include "ui/qt/circle_shape.hpp"

#include <QPainter>
#include <algorithm>

namespace kerno {

CircleShape::CircleShape(QWidget* parent) : QWidget(parent) {}

void CircleShape::SetBrushColor(const QColor& color) {
  if (color != brush_color_) {
    brush_color_ = color;
    update();
  }
}

void CircleShape::paintEvent(QPaintEvent*) {
  // Not antialiased: the outline stays one crisp black pixel wide.
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(brush_color_);
  const int diameter = std::min(width(), height());
  // A drawn rectangle covers one pixel more than its size each way.
  painter.drawEllipse(QRect((width() - diameter) / 2, (height() - diameter) / 2, diameter - 1, diameter - 1));
}

}  // namespace kerno
