#include "protocol/announce_frame.hpp"

namespace kerno {

void WriteAnnounceFrame(ByteChannel& channel, std::uint32_t size, WireTrace* trace) {
  const AnnounceFrame frame = MakeAnnounceFrame(size);
  const std::uint32_t written = channel.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
  if (trace != nullptr) {
    trace->Announce(frame.data(), written);
  }
}

}  // namespace kerno
