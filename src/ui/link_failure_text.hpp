#pragma once

#include <string>

#include "serial/channel/link_status.hpp"

namespace kerno {

// The box shown when the link fails during an upload: "Ошибка порта (2)", and on the next line
// what went wrong, in Russian, for every code a run can end with. When the device had confirmed
// the image before, the second line says so and what went wrong follows on a third.
std::string LinkFailureText(LinkStatus status, bool device_confirmed);

}  // namespace kerno
