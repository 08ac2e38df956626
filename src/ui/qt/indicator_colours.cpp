/*
 * Supplies the idle lamp colour, read from the current application palette on each call.
 */
#include "ui/qt/indicator_colours.hpp"

#include <QGuiApplication>
#include <QPalette>

namespace kerno {

QColor InactiveCaptionTextColour() {
  return QGuiApplication::palette().color(QPalette::Inactive, QPalette::WindowText);
}

}  // namespace kerno
