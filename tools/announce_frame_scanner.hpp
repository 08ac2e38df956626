#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kerno::sim {

// Finds announce frames in a byte stream that may carry anything else around them.
class AnnounceFrameScanner {
 public:
  // Takes the next byte; returns the announced size when this byte completes a frame.
  std::optional<std::uint32_t> Feed(std::uint8_t byte);

  // The next byte would be taken as part of a frame's size, whatever its value.
  bool ReadingSize() const;

 private:
  std::size_t matched_ = 0;
  std::uint32_t size_ = 0;
};

}  // namespace kerno::sim
