/*
 * Reads an environment variable; an unset and an empty value both count as absent, so the fallback
 * applies.
 */
#include "serial/environment_value.hpp"

#include <cstdlib>

namespace kerno {

std::string EnvironmentValueOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace kerno
