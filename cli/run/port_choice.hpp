#pragma once

#include <string>
#include <vector>

#include "serial/open/port_open_failure.hpp"

namespace kerno::cli {

// The ports of a run, with every identity spelling ("usb:0403:6001") turned into the port that it
// picks now; or why the run cannot start.
struct PortChoice {
  // A port per run. Where a run follows its device (`follow`), a spelling that picks one adapter
  // alone is kept as it is, so that each turn looks it up afresh (PortNow).
  std::vector<std::string> ports;
  std::string error;  // one line; empty when the run can start
  int exit_code = 0;
};

// An identity that no port has fails the run; one that several have fails it too unless `all`
// takes every one. Two spellings of one port are refused.
PortChoice ChoosePorts(const std::vector<std::string>& spellings, bool all, bool follow);

// The port that `spelling` leads to now: a name as it stands, an identity looked up afresh. Empty,
// with a Missing `failure`, when no port has that identity now, or more than one has.
std::string PortNow(const std::string& spelling, PortOpenFailure& failure);

}  // namespace kerno::cli
