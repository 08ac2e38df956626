#pragma once

// Simulated devices announce their pseudo-terminals here, so that port discovery lists them
// without anyone typing a path. The registry is a private folder of the user's: a link per port,
// named after the process that serves it, so a port whose simulator has gone is never listed.

#include <string>
#include <vector>

namespace kerno {

// $KERNO_SIM_DIR, else $XDG_RUNTIME_DIR/kerno-sim, else /tmp/kerno-sim-<uid>.
std::string SimulatedPortDirectory();

// The pseudo-terminals of running simulators, in ascending order; stale entries are removed.
std::vector<std::string> RegisteredSimulatedPorts();

// Lists a port for as long as the object lives. Registration is best effort: a simulator works
// without it, it just has to be named by hand.
class SimulatedPortRegistration {
 public:
  explicit SimulatedPortRegistration(const std::string& port_path);
  ~SimulatedPortRegistration();
  SimulatedPortRegistration(const SimulatedPortRegistration&) = delete;
  SimulatedPortRegistration& operator=(const SimulatedPortRegistration&) = delete;

  bool registered() const { return !link_.empty(); }

 private:
  std::string link_;
};

}  // namespace kerno
