#include "serial/channel/link_status.hpp"

#include <cstring>

namespace kerno {

// A switch, not a table in the enum's order: a status added without its name fails the build.
const char* LinkStatusName(LinkStatus code) {
  switch (code) {
    case errNone:
      return "errNone";
    case errOpen:
      return "errOpen";
    case errStatus:
      return "errStatus";
    case errWrite:
      return "errWrite";
    case errRead:
      return "errRead";
    case errNoData:
      return "errNoData";
    case errClosing:
      return "errClosing";
    case errIncomplete:
      return "errIncomplete";
  }
  return "unknown";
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
