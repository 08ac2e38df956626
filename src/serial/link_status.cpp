/*
 * Turns link statuses and errno values into text for messages.
 */
#include "serial/link_status.hpp"

#include <array>
#include <cstring>

namespace kerno {

const char* LinkStatusName(LinkStatus code) {
  static constexpr std::array<const char*, 8> kNames = {
      "errNone", "errOpen", "errStatus", "errWrite", "errRead", "errNoData", "errClosing", "errIncomplete"};
  const auto index = static_cast<std::size_t>(code);
  // The index follows the enum's values 0 to 7, so a value cast from outside that range reads
  // "unknown" instead of indexing past the array.
  return index < kNames.size() ? kNames[index] : "unknown";
}

SystemError ErrnoError(int error) { return {error, std::strerror(error)}; }

std::string SystemErrorText(const SystemError& error) {
  if (!error.known()) {
    return "";
  }
  std::string text = "system error ";
  text += std::to_string(error.code);
  return text + ": " + error.text;
}

}  // namespace kerno
