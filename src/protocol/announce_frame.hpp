#pragma once

#include <cstdint>

#include "protocol/wire_format.hpp"
#include "serial/byte_channel.hpp"

namespace kerno {

// One frame in one write. It looks at neither the port nor the run: a failed write just records
// errWrite, which the run then sees.
void WriteAnnounceFrame(ByteChannel& channel, std::uint32_t size);

}  // namespace kerno
