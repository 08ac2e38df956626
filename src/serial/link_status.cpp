#include "serial/link_status.hpp"

#include <array>

namespace kerno {

const char* LinkStatusName(LinkStatus code) {
  static constexpr std::array<const char*, 8> kNames = {
      "errNone", "errOpen", "errStatus", "errWrite", "errRead", "errNoData", "errClosing", "errIncomplete"};
  const auto index = static_cast<std::size_t>(code);
  return index < kNames.size() ? kNames[index] : "unknown";
}

}  // namespace kerno
