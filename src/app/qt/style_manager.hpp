#pragma once

#include <QString>

namespace kerno {

inline const QString kAquaGraphite = QStringLiteral("Aqua Graphite");

// Makes a style that the program carries in its resources the look of every window created
// afterwards. A style is a style sheet found by its name: "Aqua Graphite" is
// ":/styles/aqua-graphite.qss". With `report`, a name that is not there is told in an error box
// with a Close button. Returns whether the style is in use.
bool TrySetStyle(const QString& name, bool report);

}  // namespace kerno
