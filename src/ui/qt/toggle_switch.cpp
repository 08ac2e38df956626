/*
 * Paints a pill-shaped track 40 pixels wide, a round thumb at its left or right end by state, and
 * the state's caption beside it; SetState repaints only when the state changes.
 */
#include "ui/qt/toggle_switch.hpp"

#include <QPainter>
#include <utility>

namespace kerno {
namespace {

constexpr int kSwitchWidth = 40;
constexpr int kCaptionGap = 6;

}  // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent, QString on_caption, QString off_caption)
    : QWidget(parent), on_caption_(std::move(on_caption)), off_caption_(std::move(off_caption)) {}

void ToggleSwitch::SetState(TToggleSwitchState state) {
  if (state != state_) {
    state_ = state;
    update();
  }
}

QString ToggleSwitch::Caption() const { return state_ == tssOn ? on_caption_ : off_caption_; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Outline, thumb and caption take the disabled text colour on a disabled widget, while the on
  // fill stays the active highlight.
  const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
  const QColor ink = palette().color(group, QPalette::WindowText);

  // Half-pixel offsets put the one-pixel pen on whole pixels under antialiasing, and a radius of
  // half the height rounds the ends fully.
  const QRectF track(0.5, 0.5, kSwitchWidth - 1.0, height() - 1.0);
  const qreal radius = track.height() / 2;
  painter.setPen(QPen(ink, 1));
  painter.setBrush(state_ == tssOn ? palette().color(QPalette::Active, QPalette::Highlight) : Qt::transparent);
  painter.drawRoundedRect(track, radius, radius);

  // The thumb sits 3 pixels inside the track: at a height of 20 the track is 19 high and the thumb
  // 13.
  const qreal thumb = track.height() - 6;
  const qreal thumb_left = state_ == tssOn ? track.right() - 3 - thumb : track.left() + 3;
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawEllipse(QRectF(thumb_left, track.top() + 3, thumb, thumb));

  painter.setPen(ink);
  const QRect caption = rect().adjusted(kSwitchWidth + kCaptionGap, 0, 0, 0);
  painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, Caption());
}

}  // namespace kerno
