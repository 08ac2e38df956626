/*
 * Answers whether pacing helps by whether the port queues data ahead of the wire.
 */
#include "cli/run/pacing_need.hpp"

#include "serial/channel/wire_queue.hpp"

namespace kerno::cli {

bool PacingHelps(const std::string& port) { return QueuesAheadOfTheWire(port); }

}  // namespace kerno::cli
