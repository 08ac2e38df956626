#include "cli/run/pacing_need.hpp"

#ifdef _WIN32

namespace kerno::cli {

// A COM port's driver is not looked up here: every port that --pace names is paced.
bool PacingHelps(const std::string& /*port*/) { return true; }

}  // namespace kerno::cli

#else

#include "serial/open/posix_tty.hpp"
#include "serial/channel/posix_wire_queue.hpp"

namespace kerno::cli {

bool PacingHelps(const std::string& port) { return posix::QueuesAheadOfTheWire(posix::DevicePath(port)); }

}  // namespace kerno::cli

#endif
