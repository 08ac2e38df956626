#pragma once

#include <string>

namespace kerno {

// The value of the environment variable `name` in UTF-8, or `fallback` when it is unset or empty.
std::string EnvironmentValueOr(const char* name, const std::string& fallback);

}  // namespace kerno
