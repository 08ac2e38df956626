#pragma once

#include <string>

#include "serial/link_status.hpp"

namespace kerno {

// The box shown when the link fails during an upload: "Ошибка порта (2)", and on a second line
// what went wrong, in Russian, for every code a run can end with.
std::string LinkFailureText(LinkStatus status);

}  // namespace kerno
