#pragma once

#include <string>
#include <vector>

namespace kerno {

// How many ports one discovery probes at most.
inline constexpr int kMaxPortProbes = 25;

// The ports that can be opened right now, in ascending order, under the names that
// SerialChannel::Open accepts. Each candidate is opened exclusively and closed at once; nothing
// is configured. A port that another program holds is not listed.
std::vector<std::string> DiscoverPorts();

}  // namespace kerno
