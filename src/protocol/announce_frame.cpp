#include "protocol/announce_frame.hpp"

namespace kerno {

AnnounceFrame MakeAnnounceFrame(std::uint32_t size) {
  return {0x55, 0xAA, 0x55, static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
          static_cast<std::uint8_t>(size)};
}

void WriteAnnounceFrame(SerialChannel& channel, std::uint32_t size) {
  const AnnounceFrame frame = MakeAnnounceFrame(size);
  channel.Write(frame.data(), static_cast<std::uint32_t>(frame.size()));
}

}  // namespace kerno
