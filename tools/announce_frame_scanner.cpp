#include "tools/announce_frame_scanner.hpp"

#include "protocol/wire_format.hpp"

namespace kerno::sim {
namespace {

// Every frame opens with the same three bytes; the frame for size 0 is as good a source of them
// as any.
const AnnounceFrame kAnyFrame = MakeAnnounceFrame(0);
constexpr std::size_t kOpeningLength = 3;

}  // namespace

std::optional<std::uint32_t> AnnounceFrameScanner::Feed(std::uint8_t byte) {
  if (matched_ < kOpeningLength) {
    if (byte == kAnyFrame[matched_]) {
      ++matched_;
    } else {
      // A byte that breaks an opening may itself start the next one.
      matched_ = byte == kAnyFrame[0] ? 1 : 0;
    }
    size_ = 0;
    return std::nullopt;
  }
  size_ = size_ << 8 | byte;
  if (++matched_ < kAnyFrame.size()) {
    return std::nullopt;
  }
  matched_ = 0;
  return size_;
}

bool AnnounceFrameScanner::ReadingSize() const { return matched_ >= kOpeningLength; }

}  // namespace kerno::sim
