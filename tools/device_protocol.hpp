#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/announce_frame_scanner.hpp"
#include "protocol/wire_format.hpp"
#include "tools/simulated_device.hpp"

namespace kerno::sim {

// The device's side of the upload protocol, without any I/O: it is handed the bytes that arrive
// and the passing of time, appends what the device sends to an output buffer and keeps the log.
// It serves any number of uploads in a row. How late frames are told from image bytes is
// described with DeviceLog.
class DeviceProtocol {
 public:
  using Clock = std::chrono::steady_clock;

  DeviceProtocol(const DeviceBehaviour& behaviour, DeviceLog& log);

  // `bytes` are what one read delivered: all of them were there before anything is answered.
  void Receive(std::span<const std::uint8_t> bytes, Clock::time_point now, std::vector<std::uint8_t>& out);

  // When the next timed step is due; none while the device only waits for bytes.
  std::optional<Clock::time_point> Deadline() const;

  // Takes the timed step if its deadline has come.
  void Advance(Clock::time_point now, std::vector<std::uint8_t>& out);

  // The device has dropped the line: its owner closes the pseudo-terminal; nothing more is served.
  bool HungUp() const { return phase_ == Phase::HungUp; }

 private:
  enum class Phase { AwaitingAnnounce, Receiving, Closing, HangingUp, HungUp };

  void TakeByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out);
  void TakeAwaitedByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out);
  void TakeHeadByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out);
  void TakeImageByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out);
  void Answer(std::uint32_t size, Clock::time_point now, std::vector<std::uint8_t>& out);
  void AfterProgress(Clock::time_point now, std::vector<std::uint8_t>& out);
  void Pause(Clock::time_point now, std::vector<std::uint8_t>& out);
  void Complete(Clock::time_point now, std::vector<std::uint8_t>& out);
  void StartHangUp(Clock::time_point now, std::vector<std::uint8_t>& out);
  void Report(Clock::time_point now, std::vector<std::uint8_t>& out);
  void HeardFromHost(Clock::time_point now);
  void Abandon();

  const DeviceBehaviour behaviour_;
  DeviceLog& log_;
  Phase phase_ = Phase::AwaitingAnnounce;
  std::optional<Clock::time_point> deadline_;
  // While an image is being received: when the host's silence makes the device drop it.
  std::optional<Clock::time_point> abandon_at_;
  AnnounceFrameScanner scanner_;

  std::uint32_t announced_ = 0;
  AnnounceFrame answered_frame_{};
  // Until the first image byte, incoming bytes are held while they repeat the answered frame.
  bool before_image_ = false;
  std::size_t late_frame_bytes_ = 0;
  bool answered_in_this_read_ = false;
  bool paused_ = false;
  std::uint64_t next_pause_at_ = 0;
};

}  // namespace kerno::sim
