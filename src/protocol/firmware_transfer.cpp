#include "protocol/firmware_transfer.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "protocol/announce_schedule.hpp"
#include "protocol/wire_format.hpp"
#include "protocol/wire_trace.hpp"

namespace kerno {
namespace {

// While the device takes data without pausing, the front end still gets its turn this often, so
// a window's bar moves and a close is seen at once. Rare enough to cost the stream nothing.
constexpr std::chrono::milliseconds kStreamingPumpPeriod{50};
// The clock is read before every fourth stream step only: a read costs a few percent of what a
// chunk to a fast line does, and four chunks take 22 ms even at 115200 baud.
constexpr std::uint32_t kStepsPerClockRead = 4;
// A chunk held up by a full output queue is tried again this often, with the front end's turn
// between the tries.
constexpr std::chrono::milliseconds kRoomPollPeriod{20};
constexpr auto kNoDeadline = std::chrono::steady_clock::time_point::max();

class Run {
 public:
  Run(ByteChannel& channel, TransferFrontEnd& front_end, const std::uint8_t* data, std::uint32_t size, WireTrace* trace)
      : channel_(channel),
        front_end_(front_end),
        trace_(trace),
        announce_(channel, size, trace),
        data_(data),
        size_(size),
        step_increment_(size / 100),
        step_threshold_(step_increment_) {}

  RunEnd Execute(std::uint32_t firmware_crc) {
    std::optional<Report> report;
    // An empty image is never announced, so no device would ever send the closing XON bytes the
    // final phase waits for; with no pause possible its verdict is already decided.
    if (size_ != 0) {
      Stream();
      if (sent_ == size_) {
        front_end_.StreamEnded();
      }
      // Streaming ends short of the image only on a failure or a stop, whose code stays: it says
      // what happened, where a code of the run's own would not.
      if (sent_ == size_ && Ok()) {
        last_input_ = front_end_.Now();
        CountClosingXon();
        report = AwaitReport();
      }
    }
    // No frame may follow the run, into the image stream or to a closed port.
    Announce(false);
    const Verdict verdict = Decide(report, firmware_crc);
    // A device that did not take the whole image may have stopped reading for good: what the
    // driver still holds for it would only hold up the port's close.
    if (!report || report->length != size_) {
      channel_.DiscardOutput();
    }
    const RunEnd end{verdict, channel_.Failure()};
    if (trace_ != nullptr) {
      trace_->Verdict(end, queue_emptied_);
    }
    front_end_.ShowVerdict(verdict);
    return end;
  }

 private:
  bool Ok() const { return channel_.Error() == errNone; }

  // The front end's turn, then the announce frame that is due when the run keeps its period.
  void Pump() {
    front_end_.ProcessMessages();
    if (!announce_clocked_ && announce_.on()) {
      announce_.Poll(front_end_.Now());
    }
  }

  void Announce(bool on) {
    if (announce_.Switch(on, front_end_.Now())) {
      announce_clocked_ = front_end_.ClockAnnounces(on ? &announce_ : nullptr);
    }
  }

  void Stream() {
    while (sent_ != size_ && Ok()) {
      if (waiting_) {
        Wait();
      } else {
        PumpWhileStreaming();
      }
      // A wait or a pump that ended on a stop or a failure sends nothing more.
      if (Ok()) {
        StreamStep();
      }
    }
  }

  void PumpWhileStreaming() {
    if (++steps_since_clock_read_ < kStepsPerClockRead) {
      return;
    }
    steps_since_clock_read_ = 0;
    const auto now = front_end_.Now();
    if (now >= next_pump_) {
      next_pump_ = now + kStreamingPumpPeriod;
      Pump();
    }
  }

  // The handshake at the start and every pause: announce while idle, until an XON.
  void Wait() {
    while (waiting_ && Ok()) {
      Pump();
      // A byte counted but taken by another reader of the line is no byte.
      if (channel_.BytesPending() == 0 || ReadWhileWaiting() == 0) {
        // Announcing ends for good with the first XOFF or XON: a frame during a later pause
        // would go into the middle of the image.
        if (!xoff_seen_ && !answered_ && Ok()) {
          Announce(true);
        }
        front_end_.Idle({.until = announce_clocked_ ? kNoDeadline : announce_.NextTick()});
        continue;
      }
      if (byte_ == kXoff) {
        Announce(false);
        xoff_seen_ = true;
        ReadByteAfterXoff();
      }
      if (byte_ == kXon) {
        waiting_ = false;
        const bool handshake = !answered_;
        answered_ = true;
        Announce(false);
        front_end_.DeviceAnswered();
        if (handshake) {
          AwaitFirstPause();
        }
      }
    }
  }

  void AwaitFirstPause() {
    const auto until = front_end_.Now() + kFirstPauseGrace;
    while (Ok() && channel_.BytesPending() == 0 && front_end_.Now() < until) {
      Pump();
      front_end_.Idle({.until = until});
    }
  }

  // The device follows its XOFF with XON when it is ready. The byte is awaited in polls that
  // keep the front end live, so a close or a link failure ends the wait.
  void ReadByteAfterXoff() {
    while (Ok()) {
      if (channel_.BytesPending() != 0 && ReadWhileWaiting() != 0) {
        return;
      }
      Pump();
      front_end_.Idle({});
    }
  }

  // One byte in the handshake or in a pause; returns the bytes read.
  std::uint32_t ReadWhileWaiting() {
    const std::uint32_t got = channel_.Read(&byte_, 1);
    Traced(answered_ ? TracePhase::Pause : TracePhase::Handshake, &byte_, got);
    return got;
  }

  void Traced(TracePhase phase, const std::uint8_t* bytes, std::uint32_t count) {
    if (trace_ != nullptr) {
      trace_->Received(phase, bytes, count);
    }
  }

  // A chunk goes out only when nothing waits in the input, so an XOFF is seen at most one chunk
  // late, and only while the port has room, so that little is on its way when the XOFF comes.
  void StreamStep() {
    const ChunkLook look = channel_.LookBeforeChunk();
    if (look.pending != 0) {
      const std::uint32_t got = channel_.Read(&byte_, 1);
      Traced(TracePhase::Stream, &byte_, got);
      if (got != 0 && byte_ == kXoff) {
        waiting_ = true;
        ++xoff_count_;
      }
      return;
    }
    if (!Ok()) {
      return;
    }
    if (!look.room) {
      AwaitRoom(false);
      return;
    }
    const std::uint32_t chunk = std::min(kChunkSize, size_ - sent_);
    const std::uint32_t written = channel_.Write(data_ + sent_, chunk);
    if (trace_ != nullptr) {
      trace_->Chunk(sent_, chunk, written);
    }
    sent_ += written;
    if (written != 0 && sent_ >= step_threshold_) {
      front_end_.StepProgress(sent_, size_);
      step_threshold_ += step_increment_;
    }
    if (written == chunk) {
      held_up_since_.reset();
    } else if (Ok()) {
      AwaitRoom(written != 0);
    }
  }

  // The port had no room, or its output queue took less than the chunk; the rest goes out at the
  // next steps. The bound counts from the last write that took a byte, across every try in
  // between.
  void AwaitRoom(bool took_some) {
    const auto now = front_end_.Now();
    if (took_some || !held_up_since_) {
      held_up_since_ = now;
    }
    const auto bound = *held_up_since_ + kWriteStallLimit;
    if (now >= bound) {
      channel_.SetError(errWrite);
      return;
    }
    Pump();
    if (Ok()) {
      front_end_.Idle({.room = true, .until = std::min(bound, now + kRoomPollPeriod)});
    }
  }

  // Reads one byte if there is one; false when the line is idle.
  bool TakeInput(std::uint8_t& byte) {
    if (channel_.BytesPending() == 0) {
      return false;
    }
    const std::uint32_t got = channel_.Read(&byte, 1);
    Traced(TracePhase::Closing, &byte, got);
    if (got == 0) {
      return false;
    }
    last_input_ = front_end_.Now();
    return true;
  }

  // The latest the device may stay silent.
  std::chrono::steady_clock::time_point SilenceBound() const { return last_input_ + kDeviceSilenceLimit; }

  // After the image the device must show life; a line silent for too long fails the run.
  bool DeviceFellSilent() {
    if (front_end_.Now() < SilenceBound()) {
      return false;
    }
    channel_.SetError(errNoData);
    return true;
  }

  // The stream's time ends at the last write, while the driver may still hold bytes for the line:
  // the trace records when its queue ran empty, where the driver tells. Only traced runs ask.
  void NoteOutputQueue() {
    if (trace_ == nullptr || queue_emptied_) {
      return;
    }
    if (const std::optional<std::uint32_t> queued = channel_.OutputQueued(); queued && *queued == 0) {
      queue_emptied_ = front_end_.Now();
    }
  }

  void CountClosingXon() {
    int xon_count = 0;
    while (Ok() && xon_count < kClosingXonCount) {
      Pump();
      NoteOutputQueue();
      byte_ = 0;
      if (!TakeInput(byte_)) {
        if (DeviceFellSilent()) {
          return;
        }
        front_end_.Idle({.until = SilenceBound()});
      }
      if (byte_ == kXon) {
        ++xon_count;
      }
      // The echo, like every write, waits for a poll that has found the line sound.
      if (xon_count >= kXonEchoFrom && Ok()) {
        byte_ = kXon;
        if (channel_.Write(&byte_, 1) == 1 && trace_ != nullptr) {
          trace_->Echo(byte_);
        }
      }
    }
  }

  // Reads whatever arrives and keeps the last seven bytes, until the input has been quiet for the
  // quiet period with a whole report in hand. However much the device sends before its report,
  // and whatever the driver buffers, the report is the last seven bytes before the quiet.
  std::optional<Report> AwaitReport() {
    ReportBytes last{};  // a ring: the oldest byte at `held % 7`
    std::uint64_t held = 0;
    std::array<std::uint8_t, 256> buffer{};
    while (Ok()) {
      Pump();
      NoteOutputQueue();
      if (const std::uint32_t pending = channel_.BytesPending(); pending != 0) {
        const auto wanted = std::min<std::uint32_t>(pending, buffer.size());
        const std::uint32_t got = channel_.Read(buffer.data(), wanted);
        Traced(TracePhase::Report, buffer.data(), got);
        for (std::uint32_t i = 0; i < got; ++i) {
          last[held++ % kReportSize] = buffer[i];
        }
        if (got != 0) {
          last_input_ = front_end_.Now();
          continue;
        }
      }
      const auto quiet_end = last_input_ + kQuietPeriod;
      if (held >= kReportSize && front_end_.Now() >= quiet_end) {
        break;
      }
      if (DeviceFellSilent()) {
        break;
      }
      front_end_.Idle({.until = held >= kReportSize ? quiet_end : SilenceBound()});
    }
    // Whatever ended the wait, a report in hand is shown as it came.
    if (held < kReportSize) {
      return std::nullopt;
    }
    ReportBytes bytes{};
    for (std::uint32_t i = 0; i < kReportSize; ++i) {
      bytes[i] = last[(held + i) % kReportSize];
    }
    const Report report = DecodeReport(bytes);
    if (trace_ != nullptr) {
      trace_->Report(report.length, report.crc);
    }
    return report;
  }

  // The first failing check decides; the verdict does not look at the link status.
  // A report that never came reads as zeros for the checks, and is marked as missing.
  Verdict Decide(const std::optional<Report>& received, std::uint32_t firmware_crc) const {
    const Report report = received.value_or(Report{});
    Verdict verdict;
    verdict.sent = sent_;
    verdict.reported_length = report.length;
    verdict.reported_crc = report.crc;
    verdict.reported = received.has_value();
    verdict.pauses = xoff_count_;
    if (xoff_count_ == 0) {
      verdict.failed = FailedCheck::Pause;
    } else if (sent_ != report.length) {
      verdict.failed = FailedCheck::Length;
    } else if (firmware_crc != report.crc) {
      verdict.failed = FailedCheck::Crc;
    }
    return verdict;
  }

  ByteChannel& channel_;
  TransferFrontEnd& front_end_;
  WireTrace* const trace_;
  AnnounceSchedule announce_;
  // The front end's timer fires the frames, not the run's polls.
  bool announce_clocked_ = false;
  const std::uint8_t* const data_;
  const std::uint32_t size_;
  const std::uint32_t step_increment_;
  std::uint32_t step_threshold_;
  std::uint32_t sent_ = 0;
  bool waiting_ = true;
  bool xoff_seen_ = false;
  bool answered_ = false;
  std::uint32_t xoff_count_ = 0;
  std::uint8_t byte_ = 0;
  std::chrono::steady_clock::time_point last_input_{};
  std::chrono::steady_clock::time_point next_pump_{};
  std::uint32_t steps_since_clock_read_ = 0;
  // Since when the port's output queue has taken no byte of a chunk; empty while it takes them.
  std::optional<std::chrono::steady_clock::time_point> held_up_since_;
  // When the driver's output queue was first seen empty after the image; empty when unknown.
  std::optional<std::chrono::steady_clock::time_point> queue_emptied_;
};

}  // namespace

RunEnd SendFirmware(ByteChannel& channel, TransferFrontEnd& front_end, const std::uint8_t* data, std::uint32_t size,
                    std::uint32_t firmware_crc, WireTrace* trace) {
  return Run(channel, front_end, data, size, trace).Execute(firmware_crc);
}

}  // namespace kerno
