#pragma once

// A port chosen by the USB adapter behind it rather than by its name, which moves with the
// socket, the order of plugging and the other adapters present: "usb:VVVV:PPPP",
// "usb:VVVV:PPPP:SERIAL" or "usb-serial:SERIAL". The same spelling chooses the same adapter on
// every system, as it matches what discovery tells of each port.

#include <optional>
#include <string>
#include <vector>

#include "serial/discovery/port_discovery.hpp"

namespace kerno {

struct PortIdentity {
  std::string vid;            // four lower-case hexadecimal digits; empty: any
  std::string pid;            // as vid
  std::string serial_number;  // empty: any
};

// Whether `spelling` asks for an identity ("usb:..." or "usb-serial:..."), well formed or not;
// such a spelling is never taken for a port's name.
bool IsIdentitySpelling(const std::string& spelling);

// The identity that `spelling` asks for; none, with `why` set to a one-line reason, when it is
// no identity spelling or a malformed one.
std::optional<PortIdentity> ParsePortIdentity(const std::string& spelling, std::string& why);

bool MatchesIdentity(const PortIdentity& identity, const PortInfo& port);

// The ports of `ports` with that identity, in their order.
std::vector<PortInfo> PortsWithIdentity(const PortIdentity& identity, const std::vector<PortInfo>& ports);

// The ports present now (PresentPorts) with that identity.
std::vector<PortInfo> PresentPortsWithIdentity(const PortIdentity& identity);

// The spelling that picks this adapter alone among others of its make, "usb:0403:6001:A50285BI";
// empty when the port lacks a VID, PID or serial number.
std::string FullIdentitySpelling(const PortInfo& port);

}  // namespace kerno
