/*
 * Builds PortOpenFailure values for POSIX ports. Devices refused before any open get fixed causes,
 * and errno values from open or flock are mapped to causes, with detail taken from stat when it is
 * given. A permission error names the device's group when its members could open it. A busy error
 * lists the processes that ProgramsHolding finds holding the device, and adds advice when one of
 * them looks like a modem manager.
 */
#include "serial/open/posix_open_failure.hpp"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace kerno::posix {
namespace {

// The group whose members may read and write the device; empty when there is none to join.
std::string OpeningGroup(const struct stat& info) {
  // Group 0 is not one to join, and a group without both read and write permission would not let
  // its members open the device; either case gives the owner-only wording.
  if (info.st_gid == 0 || (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
    return "";
  }
  // There is a single attempt with 4096 bytes: if the entry does not fit, getgrgid_r fails and the
  // numeric id is named instead.
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    // A group id with no entry in the group database is still given, as its number, so the message
    // can name it.
    return std::to_string(info.st_gid);
  }
  return found->gr_name;
}

// Modem managers open every new serial adapter for a while to ask whether it is a modem.
bool IsModemManager(const std::string& program) {
  std::string lower = program;
  // Going through unsigned char keeps tolower defined for bytes above 127; the match is a
  // case-insensitive substring, so "ModemManager" matches.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("modem") != std::string::npos;
}

}  // namespace

PortOpenFailure NotASerialDevice() { return MakeOpenFailure(OpenFailureCause::NotSerial, "not a serial device"); }

PortOpenFailure SystemConsole() {
  return MakeOpenFailure(OpenFailureCause::SystemConsole,
                         "it is the system console: the kernel writes its messages there and a login may be reading "
                         "it, so nothing is ever sent to it");
}

PortOpenFailure ControllingTerminal() {
  return MakeOpenFailure(OpenFailureCause::NotSerial,
                         "it is /dev/tty, the controlling terminal of whoever runs the program, not a serial line");
}

PortOpenFailure PermissionDenied(const std::string& group) {
  PortOpenFailure failure = MakeOpenFailure(
      OpenFailureCause::PermissionDenied,
      group.empty() ? "permission denied: only the port's owner may open it (see ls -l on the port)"
                    : "permission denied: the port belongs to group '" + group +
                          "'; add your user to it (sudo usermod -aG " + group + " $USER) and log in again");
  failure.group = group;
  return failure;
}

PortOpenFailure HeldByAnotherProgram(const std::vector<PortHolder>& holders) {
  PortOpenFailure failure = MakeOpenFailure(OpenFailureCause::Busy, "the port is in use by another program");
  if (holders.empty()) {
    return failure;
  }
  // The first holder fills the structured fields, which is the lowest pid when the list comes from
  // ProgramsHolding; every holder appears in the text, as in ": cat (pid 812), minicom (pid 907)".
  failure.holder_name = holders.front().name;
  failure.holder_pid = holders.front().pid;
  std::string list;
  bool modem_manager = false;
  for (const auto& holder : holders) {
    list += (list.empty() ? "" : ", ") + holder.name + " (pid " + std::to_string(holder.pid) + ")";
    modem_manager = modem_manager || IsModemManager(holder.name);
  }
  failure.text += ": " + list;
  if (modem_manager) {
    failure.text +=
        "; a modem manager probes newly plugged adapters: try again in a few seconds, or stop it "
        "(sudo systemctl stop ModemManager)";
  }
  return failure;
}

PortOpenFailure OpenFailureFromError(int error, const struct stat* info) {
  switch (error) {
    case ENOENT:
      return MakeOpenFailure(OpenFailureCause::Missing, "no such device (is the adapter plugged in?)");
    case ENODEV:
    case ENXIO:
      return MakeOpenFailure(OpenFailureCause::Missing, "no device behind the port (is the adapter plugged in?)");
    case EACCES:
    case EPERM:
      // Without stat information the device's group cannot be found, so the wording stays generic.
      return info != nullptr ? PermissionDenied(OpeningGroup(*info))
                             : MakeOpenFailure(OpenFailureCause::PermissionDenied, "permission denied");
    case EBUSY:
    case EWOULDBLOCK:
      // EWOULDBLOCK is what a refused non-blocking flock reports, so a port whose lock is held
      // reads as busy, like one that refuses the open.
      return HeldByAnotherProgram(info != nullptr ? ProgramsHolding(info->st_rdev) : std::vector<PortHolder>{});
    case EIO:
      return MakeOpenFailure(OpenFailureCause::NoResponse,
                             "the device does not respond (is there hardware behind this port?)");
    default:
      return MakeOpenFailure(OpenFailureCause::Other, std::strerror(error));
  }
}

}  // namespace kerno::posix
