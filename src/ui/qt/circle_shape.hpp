#pragma once

#include <QColor>
#include <QWidget>

namespace kerno {

// An indicator lamp: a circle with a one-pixel black outline, filled with its brush colour. Its
// diameter is the smaller side of the box and it sits in the box's centre.
class CircleShape : public QWidget {
  Q_OBJECT

 public:
  explicit CircleShape(QWidget* parent);

  QColor BrushColor() const { return brush_color_; }
  void SetBrushColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor brush_color_;
};

}  // namespace kerno
