#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "serial/channel/byte_channel.hpp"
#include "serial/channel/line_settings.hpp"

namespace kerno::cli {

// 97% of the line's rate, and what may go out at once.
inline constexpr double kPacedBytesPerSecond = kLineBytesPerSecond * 0.97;
inline constexpr std::uint32_t kPaceAllowance = 128;

// A line whose writes go out no faster than `bytes_per_second`, with an allowance of
// `allowance` bytes at once; everything else is the line's. A device with a small buffer then
// finds only about the allowance on its way when it sends XOFF, whatever buffers the adapter
// between the host and the line holds: the host never gets ahead of the wire.
class PacedChannel final : public ByteChannel {
 public:
  using Clock = std::chrono::steady_clock;

  // `now` is the clock the pacing runs by: the steady clock, or a modelled line's.
  PacedChannel(ByteChannel& line, double bytes_per_second, std::uint32_t allowance,
               std::function<Clock::time_point()> now = Clock::now);

  std::uint32_t BytesPending() override { return Passed(line_.BytesPending()); }
  ChunkLook LookBeforeChunk() override {
    const ChunkLook look = line_.LookBeforeChunk();
    SetError(line_.Failure());
    return look;
  }
  // Takes no more than the allowance has room for now; nothing while it has none.
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  std::uint32_t Read(void* buffer, std::uint32_t count) override { return Passed(line_.Read(buffer, count)); }
  std::optional<std::uint32_t> OutputQueued() override { return line_.OutputQueued(); }
  void DiscardOutput() override { line_.DiscardOutput(); }

  // When the allowance has room for a byte again; a time already past when it has room now.
  Clock::time_point NextRoom();

 private:
  void Refill();
  std::uint32_t Passed(std::uint32_t count) {
    SetError(line_.Failure());
    return count;
  }

  ByteChannel& line_;
  double bytes_per_second_;
  double allowance_;
  std::function<Clock::time_point()> now_;
  double credit_;
  Clock::time_point refilled_;
};

}  // namespace kerno::cli
