#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kerno {

// Dots that chase each other round a circle, slow at the top and fast at the bottom, while it
// animates; an empty area while it does not.
class ActivityIndicator : public QWidget {
  Q_OBJECT

 public:
  ActivityIndicator(QWidget* parent, QColor dot_color);

  bool Animate() const { return frame_timer_.isActive(); }
  void SetAnimate(bool animate);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void NextFrame();

  QColor dot_color_;
  QTimer frame_timer_;
  int frame_ = 0;
};

}  // namespace kerno
