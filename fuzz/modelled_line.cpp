#include "fuzz/modelled_line.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "image/crc32.hpp"
#include "cli/run/paced_channel.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_format.hpp"
#include "serial/byte_channel.hpp"

namespace kerno::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

// The longest an idle poll lets the model's clock run before the run looks again.
constexpr Clock::duration kIdleStep = std::chrono::milliseconds(1);
constexpr std::uint32_t kFrameSize = 6;

// The line and the device at its far end. The clock moves only when the run waits.
class ModelledLine final : public ByteChannel {
 public:
  ModelledLine(const LineModel& model, std::uint32_t size)
      : model_(model),
        size_(size),
        byte_time_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            1.0 / model.line_bytes_per_second))) {}

  Clock::time_point Now() const { return now_; }

  std::uint32_t BytesPending() override {
    return static_cast<std::uint32_t>(std::count_if(incoming_.begin(), incoming_.end(),
                                                    [this](const Arrival& a) { return a.at <= now_; }));
  }

  std::uint32_t Write(const void* buffer, std::uint32_t count) override {
    if (driver_.empty() && adapter_.empty()) {
      wire_free_ = std::max(wire_free_, now_);
    }
    const auto taken = std::min<std::uint32_t>(count, model_.driver_queue - static_cast<std::uint32_t>(driver_.size()));
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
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

  // The driver says what it still holds; the adapter's buffer is out of its sight.
  std::optional<std::uint32_t> OutputQueued() override { return static_cast<std::uint32_t>(driver_.size()); }

  // Runs the line and the device up to `until`.
  void AdvanceTo(Clock::time_point until) {
    for (;;) {
      const Clock::time_point delivery = adapter_.empty() ? Clock::time_point::max() : wire_free_ + byte_time_;
      const Clock::time_point next = std::min(delivery, stopped_ ? stop_end_ : Clock::time_point::max());
      if (next > until) {
        break;
      }
      now_ = next;
      if (stopped_ && stop_end_ == next) {
        Resume();
      } else {
        wire_free_ = next;
        const std::uint8_t byte = adapter_.front();
        adapter_.pop_front();
        FillAdapter();
        Deliver(byte);
      }
    }
    now_ = std::max(now_, until);
  }

  std::uint32_t lost = 0;
  std::uint32_t stops = 0;

 private:
  struct Arrival {
    Clock::time_point at;
    std::uint8_t byte;
  };

  void FillAdapter() {
    while (adapter_.size() < model_.adapter_buffer && !driver_.empty()) {
      adapter_.push_back(driver_.front());
      driver_.pop_front();
    }
  }

  void Send(std::uint8_t byte) { incoming_.push_back({now_ + model_.latency, byte}); }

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
    if (!stopped_) {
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
    if (received_.size() % model_.stop_every == 0 && arrived_ != size_) {
      stopped_ = true;
      stop_end_ = now_ + model_.stop_length;
      ++stops;
      Send(kXoff);
    }
  }

  void Resume() {
    stopped_ = false;
    std::deque<std::uint8_t> held;
    held.swap(held_);
    for (const std::uint8_t byte : held) {
      if (stopped_) {
        held_.push_back(byte);
      } else {
        Take(byte);
      }
    }
    if (!stopped_) {
      Send(kXon);
    }
    Finish();
  }

  // Once the whole image has arrived and been read: the closing XON bytes and the report.
  void Finish() {
    if (arrived_ != size_ || stopped_ || finished_) {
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
  std::deque<Arrival> incoming_;
  std::uint32_t frame_bytes_ = 0;
  std::uint32_t arrived_ = 0;
  std::vector<std::uint8_t> received_;
  std::deque<std::uint8_t> held_;
  bool stopped_ = false;
  bool finished_ = false;
  Clock::time_point stop_end_{};
};

// The uploader's side on the model's clock: idle polls that let the line run, no further than
// the pacing's next room when a chunk waits for it.
class ModelledFrontEnd final : public TransferFrontEnd {
 public:
  ModelledFrontEnd(ModelledLine& line, cli::PacedChannel* pacer) : line_(line), pacer_(pacer) {}

  void ProcessMessages() override {}

  void Idle(const LineWait& wait) override {
    auto until = std::min(wait.until, line_.Now() + kIdleStep);
    if (wait.room && pacer_ != nullptr) {
      until = std::min(until, std::max(pacer_->NextRoom(), line_.Now()));
    }
    line_.AdvanceTo(std::max(until, line_.Now() + Clock::duration(1)));
  }

  void DeviceAnswered() override {}
  void StepProgress(std::uint32_t, std::uint32_t) override {}
  void ShowVerdict(const Verdict&) override {}
  Clock::time_point Now() override { return line_.Now(); }

 private:
  ModelledLine& line_;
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
  ModelledFrontEnd front_end(line, paced ? &*paced : nullptr);
  ByteChannel& channel = paced ? static_cast<ByteChannel&>(*paced) : line;
  ModelledUpload upload;
  upload.verdict = SendFirmware(channel, front_end, image.data(), size, CalcCRC32(image.data(), size));
  upload.status = channel.Error();
  upload.lost = line.lost;
  upload.stops = line.stops;
  upload.seconds = std::chrono::duration<double>(line.Now().time_since_epoch()).count();
  return upload;
}

}  // namespace kerno::fuzz
