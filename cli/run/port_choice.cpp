/*
 * Turns the ports a user names into one spelling per run. Plain names pass through, while identity
 * spellings are matched against the ports present now. ChoosePorts refuses an identity that
 * matches nothing, or several ports without `all`. It then resolves every chosen entry once more
 * through PortNow and refuses two entries that land on one port. With `follow`, spellings are kept
 * so that later turns can look the port up afresh.
 */
#include "cli/run/port_choice.hpp"

#include <algorithm>

#include "cli/report/console_output.hpp"
#include "cli/outcome/exit_codes.hpp"
#include "serial/discovery/port_discovery.hpp"
#include "serial/discovery/port_identity_match.hpp"

namespace kerno::cli {
namespace {

// "'/dev/ttyUSB0' (serial A1), '/dev/ttyUSB1' (serial B2)": what tells the matches apart.
std::string MatchList(const std::vector<PortInfo>& matches) {
  std::string list;
  for (const auto& port : matches) {
    list += (list.empty() ? "" : ", ") + Quoted(port.name) +
            (port.serial_number.empty() ? "" : " (serial " + Printable(port.serial_number) + ")");
  }
  return list;
}

std::vector<PortInfo> MatchesNow(const std::string& spelling) {
  std::string why;
  const auto identity = ParsePortIdentity(spelling, why);
  // A spelling that fails to parse is treated as matching no port, and the parse reason is
  // dropped.
  return identity ? PresentPortsWithIdentity(*identity) : std::vector<PortInfo>{};
}

// The spelling that a run following `port` looks it up by: its full identity where that picks it
// alone among `matches`, else (identical adapters without serial numbers) its name.
std::string FollowedSpelling(const PortInfo& port, const std::vector<PortInfo>& matches) {
  const std::string full = FullIdentitySpelling(port);
  std::string why;
  const auto identity = ParsePortIdentity(full, why);
  // Falls back to the plain name when the full identity cannot be parsed or still matches more
  // than one of `matches`.
  return identity && PortsWithIdentity(*identity, matches).size() == 1 ? full : port.name;
}

PortChoice Refused(int exit_code, std::string error) {
  PortChoice choice;
  choice.error = std::move(error);
  choice.exit_code = exit_code;
  return choice;
}

}  // namespace

PortChoice ChoosePorts(const std::vector<std::string>& spellings, bool all, bool follow) {
  PortChoice choice;
  std::vector<std::string> given_as;  // the spelling each port came from
  for (const auto& spelling : spellings) {
    if (!IsIdentitySpelling(spelling)) {
      choice.ports.push_back(spelling);
      given_as.push_back(spelling);
      continue;
    }
    const std::vector<PortInfo> matches = MatchesNow(spelling);
    if (matches.empty()) {
      return Refused(kExitLinkFailure, "no port matches " + Quoted(spelling) +
                                           " (kerno-flash --list shows each port's VID, PID and serial number)");
    }
    if (matches.size() > 1 && !all) {
      return Refused(kExitUsage, "several ports match " + Quoted(spelling) + ": " + MatchList(matches) +
                                     "; add the serial number (usb:VVVV:PPPP:SERIAL), or --all for every one");
    }
    for (const auto& port : matches) {
      // Example: with --all and follow, a spelling matching two adapters gives each one its full
      // identity with serial number, or its name where the adapters have no serial numbers; a lone
      // match keeps the user's spelling.
      choice.ports.push_back(!follow ? port.name : matches.size() == 1 ? spelling : FollowedSpelling(port, matches));
      given_as.push_back(spelling);
    }
  }
  // Two runs on one port would fight over it, however it was asked for.
  std::vector<std::string> names;
  // An entry that resolves to empty is pushed as well but never counts as a duplicate, so names
  // stays index-aligned with ports and given_as.
  for (std::size_t i = 0; i < choice.ports.size(); ++i) {
    PortOpenFailure unused;
    const std::string name = PortNow(choice.ports[i], unused);
    const auto earlier = std::find_if(names.begin(), names.end(),
                                      [&](const std::string& other) { return !name.empty() && SamePort(other, name); });
    if (earlier != names.end()) {
      // The earlier entry's offset in names is also its index in given_as, which gives the
      // spelling it was first asked for by.
      const std::string& first = given_as[static_cast<std::size_t>(earlier - names.begin())];
      return Refused(kExitUsage,
                     "port " + given_as[i] + " given twice" + (first == given_as[i] ? "" : " (as " + first + ")"));
    }
    names.push_back(name);
  }
  return choice;
}

std::string PortNow(const std::string& spelling, PortOpenFailure& failure) {
  if (!IsIdentitySpelling(spelling)) {
    return spelling;
  }
  const std::vector<PortInfo> matches = MatchesNow(spelling);
  if (matches.size() == 1) {
    return matches.front().name;
  }
  // Both no match and several matches report Missing; only the text tells them apart.
  failure = MakeOpenFailure(OpenFailureCause::Missing, matches.empty()
                                                           ? "no port has that identity now"
                                                           : "several ports match it: " + MatchList(matches));
  return "";
}

}  // namespace kerno::cli
