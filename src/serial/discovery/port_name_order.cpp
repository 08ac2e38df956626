#include "serial/discovery/port_name_order.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace kerno {
namespace {

// The text before the trailing number, and the number; -1 for a name without one.
std::pair<std::string, long> NaturalKey(const std::string& name) {
  const auto digits = std::find_if(name.rbegin(), name.rend(), [](unsigned char c) { return !std::isdigit(c); }).base();
  const std::string number(digits, name.end());
  return {std::string(name.begin(), digits), number.empty() ? -1 : std::atol(number.c_str())};
}

}  // namespace

bool PortNameBefore(const std::string& a, const std::string& b) { return NaturalKey(a) < NaturalKey(b); }

}  // namespace kerno
