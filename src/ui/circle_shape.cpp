#include "ui/circle_shape.hpp"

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
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(brush_color_);
  // The outline is drawn centred on the edge: keep half a pixel inside the box.
  const int diameter = std::min(width(), height());
  const QRectF box((width() - diameter) / 2.0, (height() - diameter) / 2.0, diameter, diameter);
  painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace kerno
