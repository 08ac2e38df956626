#include "protocol/announce_frame.hpp"

namespace kerno {

void WriteAnnounceFrame(ByteChannel& channel, std::uint32_t size) {
  const AnnounceFrame frame = MakeAnnounceFrame(size);
  channel.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

}  // namespace kerno
