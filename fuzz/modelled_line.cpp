#include "fuzz/modelled_line.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "image/crc32.hpp"
#include "cli/run/paced_channel.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_format.hpp"
#include "serial/channel/byte_channel.hpp"

namespace kerno::fuzz {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest one idle poll lets the model's clock run before the run looks again, as the
// front ends' own pumps do.
constexpr Clock::duration kIdleStep = milliseconds(1);
constexpr std::uint32_t kFrameSize = 6;
// The terminal layer reports room for output only while the driver holds fewer bytes.
constexpr std::uint32_t kPollOutBelow = 256;
// What a USB-serial adapter sends the host in one packet, besides its two status bytes.
constexpr std::uint32_t kAdapterPacket = 62;
// A CDC-ACM driver's write buffers: each write fills one, and the driver counts a busy one as
// a whole buffer of 20 USB packets of 64 bytes.
constexpr std::uint32_t kAcmWriteBuffers = 16;
constexpr std::uint32_t kAcmWriteBufferSize = 20 * 64;
constexpr Clock::duration kUsbFrame = milliseconds(1);
// How long the last close of a terminal waits for its output to drain, by default.
constexpr Clock::duration kClosingWait = std::chrono::seconds(30);
// A run still going after this long is stopped, as an operator would stop a device that hung in
// a pause (the run waits in a pause for as long as the device wants).
constexpr Clock::duration kOperatorStops = std::chrono::seconds(120);

// The line and the device at its far end. The clock moves only when the run waits.
class ModelledLine final : public ByteChannel {
 public:
  ModelledLine(const LineModel& model, std::uint32_t size)
      : model_(model),
        size_(size),
        byte_time_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / model.line_bytes_per_second))) {}

  Clock::time_point Now() const { return now_; }

  std::uint32_t BytesPending() override {
    return static_cast<std::uint32_t>(
        std::count_if(incoming_.begin(), incoming_.end(), [this](const Arrival& a) { return a.at <= now_; }));
  }

  std::uint32_t Write(const void* buffer, std::uint32_t count) override {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (model_.port == ModelledPort::CdcAcm) {
      // One write, one transfer, when a buffer is free.
      if (transfers_.size() == kAcmWriteBuffers || count == 0) {
        return 0;
      }
      const std::uint32_t taken = std::min(count, kAcmWriteBufferSize);
      transfers_.push_back(taken);
      driver_.insert(driver_.end(), bytes, bytes + taken);
      return taken;
    }
    if (driver_.empty() && adapter_.empty()) {
      wire_free_ = std::max(wire_free_, now_);
    }
    const auto taken = std::min<std::uint32_t>(count, model_.driver_queue - DriverHolds());
    driver_.insert(driver_.end(), bytes, bytes + taken);
    FillAdapter();
    return taken;
  }

  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::uint32_t got = 0;
    while (got < count && !incoming_.empty() && incoming_.front().at <= now_) {
      bytes[got++] = incoming_.front().byte;
      incoming_.pop_front();
    }
    return got;
  }

  // What the driver says it holds (TIOCOUTQ): a USB-serial adapter's own buffer is out of its
  // sight, and a CDC-ACM driver counts its busy buffers whole.
  std::optional<std::uint32_t> OutputQueued() override {
    if (model_.port == ModelledPort::CdcAcm) {
      return static_cast<std::uint32_t>(transfers_.size()) * kAcmWriteBufferSize;
    }
    return DriverHolds();
  }

  // TCOFLUSH: the driver's queue goes, a CDC-ACM driver's transfers are cancelled; what an
  // adapter holds already is out of the driver's reach.
  void DiscardOutput() override {
    driver_.clear();
    transfers_.clear();
  }

  // The serial channel's look: one poll for input and room, the count when there is input.
  ChunkLook LookBeforeChunk() override {
    const bool gated = model_.chunks_wait_for_room.value_or(model_.port == ModelledPort::UsbSerial);
    return {BytesPending(), !gated || HasRoom()};
  }

  // What a poll for output reports.
  bool HasRoom() {
    if (model_.port == ModelledPort::CdcAcm) {
      return transfers_.size() < kAcmWriteBuffers && *OutputQueued() < kPollOutBelow;
    }
    return DriverHolds() < kPollOutBelow;
  }

  // Runs the line and the device up to `until`, or, like a poll, only until input arrives or
  // (with `room`) the port reports room for output.
  void Poll(Clock::time_point until, bool room) {
    for (;;) {
      if (InputArrived() || (room && HasRoom())) {
        return;
      }
      const Clock::time_point next = std::min({NextEvent(), NextArrival()});
      if (next > until) {
        break;
      }
      now_ = next;
      Step();
    }
    now_ = std::max(now_, until);
  }

  // The port's last close: it waits until its queues have drained, up to the closing wait.
  Clock::duration Close() {
    const Clock::time_point start = now_;
    const Clock::time_point bound = start + kClosingWait;
    while (!Drained()) {
      const Clock::time_point next = NextEvent();
      if (next > bound) {
        return kClosingWait;
      }
      now_ = next;
      Step();
    }
    return now_ - start;
  }

  std::uint32_t lost = 0;
  std::uint32_t stops = 0;
  std::uint32_t most_after_xoff = 0;

 private:
  struct Arrival {
    Clock::time_point at;
    std::uint8_t byte;
  };

  std::uint32_t DriverHolds() const { return static_cast<std::uint32_t>(driver_.size()); }

  bool Drained() const { return driver_.empty() && adapter_.empty(); }

  bool InputArrived() const { return !incoming_.empty() && incoming_.front().at <= now_; }

  Clock::time_point NextArrival() const { return incoming_.empty() ? Clock::time_point::max() : incoming_.front().at; }

  // The next change of the line or the device.
  Clock::time_point NextEvent() const {
    Clock::time_point next = stopped_ ? stop_end_ : Clock::time_point::max();
    if (model_.port == ModelledPort::CdcAcm) {
      if (!transfers_.empty()) {
        // Transfers move in whole frames: the next frame boundary after now.
        const auto frames = now_.time_since_epoch() / kUsbFrame + 1;
        next = std::min(next, Clock::time_point(frames * kUsbFrame));
      }
    } else if (!adapter_.empty()) {
      next = std::min(next, wire_free_ + byte_time_);
    }
    return next;
  }

  void Step() {
    if (stopped_ && stop_end_ == now_) {
      Resume();
      return;
    }
    if (model_.port == ModelledPort::CdcAcm) {
      Frame();
    } else if (!adapter_.empty() && wire_free_ + byte_time_ == now_) {
      wire_free_ = now_;
      const std::uint8_t byte = adapter_.front();
      adapter_.pop_front();
      FillAdapter();
      Deliver(byte);
    }
  }

  void FillAdapter() {
    while (adapter_.size() < model_.adapter_buffer && !driver_.empty()) {
      adapter_.push_back(driver_.front());
      driver_.pop_front();
    }
  }

  // One USB frame: as many bytes as the bus moves in it, while the device takes them.
  void Frame() {
    std::uint32_t budget = model_.line_bytes_per_second / 1000;
    while (budget != 0 && !transfers_.empty() && Accepts()) {
      Deliver(driver_.front());
      driver_.pop_front();
      --budget;
      if (--transfers_.front() == 0) {
        transfers_.pop_front();
      }
    }
  }

  // A CDC-ACM device refuses data while its buffer is full or it has stopped for good.
  bool Accepts() const { return !hung_ && (!stopped_ || held_.size() < model_.device_buffer); }

  // A byte from the device, which the adapter passes on when its latency timer runs out or its
  // packet is full.
  void Send(std::uint8_t byte) {
    if (packet_bytes_ == 0 || packet_due_ <= now_) {
      packet_bytes_ = 0;
      packet_due_ = now_ + model_.latency;
    }
    incoming_.push_back({packet_due_, byte});
    if (++packet_bytes_ == kAdapterPacket) {
      for (auto it = incoming_.end() - kAdapterPacket; it != incoming_.end(); ++it) {
        it->at = now_;
      }
      packet_bytes_ = 0;
    }
  }

  void Deliver(std::uint8_t byte) {
    if (frame_bytes_ < kFrameSize) {
      if (++frame_bytes_ == kFrameSize) {
        Send(kXoff);
        Send(kXon);
      }
      return;
    }
    if (arrived_ == size_) {
      return;  // the host's echoes of the closing XON bytes
    }
    ++arrived_;
    if (stopped_) {
      ++after_xoff_;
      most_after_xoff = std::max(most_after_xoff, after_xoff_);
    }
    if (hung_) {
      ++lost;
    } else if (!stopped_) {
      Take(byte);
    } else if (held_.size() < model_.device_buffer) {
      held_.push_back(byte);
    } else {
      ++lost;
    }
    Finish();
  }

  // The device reads a byte; every stop_every bytes it stops reading for a while.
  void Take(std::uint8_t byte) {
    received_.push_back(byte);
    if (received_.size() == model_.stops_for_good_after) {
      hung_ = true;
      return;
    }
    if (received_.size() % model_.stop_every == 0 && arrived_ != size_) {
      stopped_ = true;
      stop_end_ = now_ + model_.stop_length;
      after_xoff_ = 0;
      ++stops;
      Send(kXoff);
    }
  }

  void Resume() {
    stopped_ = false;
    std::deque<std::uint8_t> held;
    held.swap(held_);
    for (const std::uint8_t byte : held) {
      if (stopped_ || hung_) {
        held_.push_back(byte);
      } else {
        Take(byte);
      }
    }
    if (!stopped_ && !hung_) {
      Send(kXon);
    }
    Finish();
  }

  // Once the whole image has arrived and been read: the closing XON bytes and the report.
  void Finish() {
    if (arrived_ != size_ || stopped_ || hung_ || finished_) {
      return;
    }
    finished_ = true;
    for (int i = 0; i < kClosingXonCount; ++i) {
      Send(kXon);
    }
    const auto length = static_cast<std::uint32_t>(received_.size());
    for (const std::uint8_t byte : EncodeReport({length, CalcCRC32(received_.data(), length)})) {
      Send(byte);
    }
  }

  const LineModel model_;
  const std::uint32_t size_;
  const Clock::duration byte_time_;
  Clock::time_point now_{};
  Clock::time_point wire_free_{};
  std::deque<std::uint8_t> driver_;
  std::deque<std::uint8_t> adapter_;
  std::deque<std::uint32_t> transfers_;  // the bytes left in each busy CDC-ACM write buffer
  std::deque<Arrival> incoming_;
  std::uint32_t packet_bytes_ = 0;
  Clock::time_point packet_due_{};
  std::uint32_t frame_bytes_ = 0;
  std::uint32_t arrived_ = 0;
  std::uint32_t after_xoff_ = 0;
  std::vector<std::uint8_t> received_;
  std::deque<std::uint8_t> held_;
  bool stopped_ = false;
  bool hung_ = false;
  bool finished_ = false;
  Clock::time_point stop_end_{};
};

// The uploader's side on the model's clock: idle polls that wait for the line as the front ends'
// do, no further than the pacing's next room when a chunk waits for it.
class ModelledFrontEnd final : public TransferFrontEnd {
 public:
  ModelledFrontEnd(ModelledLine& line, ByteChannel& channel, cli::PacedChannel* pacer)
      : line_(line), channel_(channel), pacer_(pacer) {}

  void ProcessMessages() override {
    if (line_.Now().time_since_epoch() >= kOperatorStops) {
      channel_.SetError(errClosing);
    }
  }

  void Idle(const LineWait& wait) override {
    auto until = std::min(wait.until, line_.Now() + kIdleStep);
    const bool paced_room = wait.room && pacer_ != nullptr;
    if (paced_room) {
      until = std::min(until, std::max(pacer_->NextRoom(), line_.Now()));
    }
    // A poll that returns at once would let the run spin on a clock that never moves.
    line_.Poll(std::max(until, line_.Now() + Clock::duration(1)), wait.room && !paced_room);
  }

  void DeviceAnswered() override {}
  void StepProgress(std::uint32_t, std::uint32_t) override {}
  void ShowVerdict(const Verdict&) override {}
  Clock::time_point Now() override { return line_.Now(); }

 private:
  ModelledLine& line_;
  ByteChannel& channel_;
  cli::PacedChannel* pacer_;
};

}  // namespace

ModelledUpload RunModelledUpload(const LineModel& model, std::uint32_t size, bool pace) {
  std::vector<std::uint8_t> image(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    image[i] = static_cast<std::uint8_t>(i * 131 + 17);
  }
  ModelledLine line(model, size);
  std::optional<cli::PacedChannel> paced;
  if (pace) {
    paced.emplace(line, cli::kPacedBytesPerSecond, cli::kPaceAllowance, [&line] { return line.Now(); });
  }
  ByteChannel& channel = paced ? static_cast<ByteChannel&>(*paced) : line;
  ModelledFrontEnd front_end(line, channel, paced ? &*paced : nullptr);
  ModelledUpload upload;
  upload.verdict = SendFirmware(channel, front_end, image.data(), size, CalcCRC32(image.data(), size)).verdict;
  upload.status = channel.Error();
  upload.seconds = std::chrono::duration<double>(line.Now().time_since_epoch()).count();
  upload.close_seconds = std::chrono::duration<double>(line.Close()).count();
  upload.lost = line.lost;
  upload.stops = line.stops;
  upload.after_xoff = line.most_after_xoff;
  return upload;
}

}  // namespace kerno::fuzz
