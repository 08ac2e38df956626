#pragma once

#include <string>

#include "serial/open/port_open_failure.hpp"

namespace kerno {

// The box shown when the port cannot be opened: "Ошибка порта (1)", and on a second line the
// cause in Russian when it is one a user can act on.
std::string PortOpenFailureText(const PortOpenFailure& failure);

}  // namespace kerno
