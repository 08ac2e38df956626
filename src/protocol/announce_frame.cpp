/*
 * Builds the announce frame for an image size and writes it in a single call.
 */
#include "protocol/announce_frame.hpp"

namespace kerno {

void WriteAnnounceFrame(ByteChannel& channel, std::uint32_t size, WireTrace* trace) {
  const AnnounceFrame frame = MakeAnnounceFrame(size);
  const std::uint32_t written = channel.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
  if (written != 0 && written != frame.size()) {
    channel.SetError(errWrite);
  }
  // Only the bytes that went out are traced, so a frame that was left out leaves no trace entry.
  if (trace != nullptr && written != 0) {
    trace->Announce(frame.data(), written);
  }
}

}  // namespace kerno
