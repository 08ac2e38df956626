#pragma once

#include <cstdint>

#include "protocol/wire_format.hpp"
#include "protocol/wire_trace.hpp"
#include "serial/channel/byte_channel.hpp"

namespace kerno {

// One frame in one write. It looks at neither the port nor the run: a failed write just records
// errWrite, which the run then sees. A frame that finds the output queue full is left out, as a
// tick nobody heard; one that it takes only in part fails the line with errWrite, since the rest
// would reach the device as the start of something else. A trace, when there is one, logs what
// of the frame went out.
void WriteAnnounceFrame(ByteChannel& channel, std::uint32_t size, WireTrace* trace = nullptr);

}  // namespace kerno
