#pragma once

#include <string>
#include <utility>

namespace kerno {

// Why a port could not be opened, for a front end that words the cause in its own language.
enum class OpenFailureCause {
  None,
  Missing,           // nothing by that name, or no hardware behind it
  NotSerial,         // it exists but is no serial line
  SystemConsole,     // the kernel's console or a virtual terminal: never opened
  PermissionDenied,  // the user may not open it
  Busy,              // another program holds it
  NoResponse,        // it opened badly: the hardware does not respond
  SettingsRefused,   // the driver refused the line settings of the transfer
  Other,
};

struct PortOpenFailure {
  OpenFailureCause cause = OpenFailureCause::None;
  // One line in English that names the cause and the fix, as the uploader prints it.
  std::string text;
  // PermissionDenied: the group that may open the device, when it has one that grants access.
  std::string group;
  // Busy: the program that holds the port, when the system shows it.
  std::string holder_name;
  long holder_pid = 0;
};

inline PortOpenFailure MakeOpenFailure(OpenFailureCause cause, std::string text) {
  PortOpenFailure failure;
  failure.cause = cause;
  failure.text = std::move(text);
  return failure;
}

// The driver refused the line settings of the transfer; `why` in the system's words.
inline PortOpenFailure SettingsRefusedFailure(const std::string& why) {
  return MakeOpenFailure(OpenFailureCause::SettingsRefused, "the driver refused the line settings: " + why);
}

}  // namespace kerno
