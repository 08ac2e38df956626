#pragma once

#include <QColor>

namespace kerno {

// A check that passed.
inline const QColor clLime{0, 255, 0};
// The check that failed.
inline const QColor clRed{255, 0, 0};

// The idle colour of the indicators: the platform's colour for the caption text of an inactive
// window. Qt has no caption roles, so this is the text colour of the application palette's
// inactive group, which the platform theme fills.
QColor InactiveCaptionTextColour();

}  // namespace kerno
