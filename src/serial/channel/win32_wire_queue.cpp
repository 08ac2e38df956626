#include "serial/channel/wire_queue.hpp"

namespace kerno {

bool QueuesAheadOfTheWire(const std::string& /*name*/) { return true; }

}  // namespace kerno
