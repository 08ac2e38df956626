#pragma once

#include <QString>

#include "image/firmware_image.hpp"

namespace kerno {

// What the user reads when a firmware file cannot be loaded: the file's path and the cause.
QString LoadFailureText(const QString& path, LoadFailure failure);

}  // namespace kerno
