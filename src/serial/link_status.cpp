#include "serial/link_status.hpp"

#include <array>

namespace kerno {

const char* LinkStatusName(std::int32_t code) {
  static constexpr std::array<const char*, 8> kNames = {
      "errNone", "errOpen", "errStatus", "errWrite", "errRead", "errNoData", "errClosing", "errIncomplete"};
  return code >= 0 && code < static_cast<std::int32_t>(kNames.size()) ? kNames[code] : "unknown";
}

}  // namespace kerno
