#pragma once

#include <string>

#include "image/firmware_image.hpp"

namespace kerno {

// What the user reads when a firmware file cannot be loaded: the file's path and the cause, for
// a bad record with its line. UTF-8, like the path it is given.
std::string LoadFailureText(const std::string& path, const LoadError& error);

}  // namespace kerno
