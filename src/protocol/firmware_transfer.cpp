#include "protocol/firmware_transfer.hpp"

#include <algorithm>
#include <array>

#include "protocol/announce_frame.hpp"

namespace kerno {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kChunkSize = 64;
constexpr int kClosingXonCount = 50;
constexpr int kXonEchoFrom = 10;
constexpr std::uint32_t kReportSize = 7;

struct Report {
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
  bool received = false;
};

class Run {
 public:
  Run(SerialChannel& channel, TransferFrontEnd& front_end, const std::uint8_t* data, std::uint32_t size)
      : channel_(channel),
        front_end_(front_end),
        data_(data),
        size_(size),
        step_increment_(size / 100),
        step_threshold_(step_increment_) {}

  Verdict Execute(std::uint32_t firmware_crc) {
    Report report;
    // An empty image is never announced, so no device would ever send the closing XON bytes the
    // final phase waits for; with no pause possible its verdict is already decided.
    if (size_ != 0) {
      Stream();
      if (sent_ != size_) {
        channel_.SetError(errIncomplete);
      } else if (Ok()) {
        CountClosingXon();
        report = ReadReport(Settle());
      }
    }
    // No frame may follow the run, into the image stream or to a closed port.
    front_end_.SetAnnounceTimer(false);
    const Verdict verdict = Decide(report, firmware_crc);
    front_end_.ShowVerdict(verdict);
    return verdict;
  }

 private:
  bool Ok() const { return channel_.Error() == errNone; }

  void Stream() {
    while (sent_ != size_ && Ok()) {
      if (waiting_) {
        Wait();
      }
      StreamStep();
    }
  }

  // The handshake at the start and every pause: announce while idle, until an XON.
  void Wait() {
    while (waiting_ && Ok()) {
      front_end_.ProcessMessages();
      if (channel_.BytesPending() == 0) {
        if (!xoff_seen_) {
          front_end_.SetAnnounceTimer(true);
        }
        continue;
      }
      channel_.Read(&byte_, 1);
      if (byte_ == kXoff) {
        front_end_.SetAnnounceTimer(false);
        xoff_seen_ = true;
        ReadByteAfterXoff();
      }
      if (byte_ == kXon) {
        waiting_ = false;
        front_end_.SetAnnounceTimer(false);
        front_end_.DeviceAnswered();
      }
    }
  }

  // The device follows its XOFF with XON when it is ready. The byte is awaited in polls that
  // keep the front end live, so a close or a link failure ends the wait.
  void ReadByteAfterXoff() {
    while (Ok()) {
      if (channel_.BytesPending() != 0) {
        channel_.Read(&byte_, 1);
        return;
      }
      front_end_.ProcessMessages();
    }
  }

  // A chunk goes out only when nothing waits in the input, so an XOFF is seen at most one chunk
  // late.
  void StreamStep() {
    if (channel_.BytesPending() != 0) {
      channel_.Read(&byte_, 1);
      if (byte_ == kXoff) {
        waiting_ = true;
        ++xoff_count_;
      }
      return;
    }
    const std::uint32_t chunk = std::min(kChunkSize, size_ - sent_);
    channel_.Write(data_ + sent_, chunk);
    sent_ += chunk;
    if (sent_ >= step_threshold_) {
      front_end_.StepProgress(sent_, size_);
      step_threshold_ += step_increment_;
    }
  }

  void CountClosingXon() {
    int xon_count = 0;
    while (Ok() && xon_count < kClosingXonCount) {
      front_end_.ProcessMessages();
      byte_ = 0;
      if (channel_.BytesPending() != 0) {
        channel_.Read(&byte_, 1);
      }
      if (byte_ == kXon) {
        ++xon_count;
      }
      if (xon_count >= kXonEchoFrom) {
        byte_ = kXon;
        channel_.Write(&byte_, 1);
      }
    }
  }

  // Waits until the pending count has stayed the same for the quiet period; returns that count.
  std::uint32_t Settle() {
    std::uint32_t baseline = channel_.BytesPending();
    auto quiet_since = Clock::now();
    while (Ok() && Clock::now() - quiet_since < kQuietPeriod) {
      front_end_.ProcessMessages();
      if (channel_.BytesPending() != baseline) {
        quiet_since = Clock::now();
        baseline = channel_.BytesPending();
      }
    }
    return baseline;
  }

  // The report is the last seven bytes that arrived before the input went quiet.
  Report ReadReport(std::uint32_t pending) {
    for (; pending > kReportSize; --pending) {
      channel_.Read(&byte_, 1);
    }
    if (!AwaitPending(kReportSize, kReportWait)) {
      channel_.SetError(errNoData);
      return {};
    }
    std::array<std::uint8_t, kReportSize> bytes{};
    if (channel_.Read(bytes.data(), kReportSize) != kReportSize) {
      return {};
    }
    return {static_cast<std::uint32_t>(bytes[0]) << 16 | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2],
            static_cast<std::uint32_t>(bytes[3]) << 24 | static_cast<std::uint32_t>(bytes[4]) << 16 |
                static_cast<std::uint32_t>(bytes[5]) << 8 | bytes[6],
            true};
  }

  bool AwaitPending(std::uint32_t count, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (channel_.BytesPending() < count) {
      if (!Ok() || Clock::now() >= deadline) {
        return false;
      }
      front_end_.ProcessMessages();
    }
    return true;
  }

  // The first failing check decides; the verdict does not look at the link status.
  Verdict Decide(const Report& report, std::uint32_t firmware_crc) const {
    Verdict verdict;
    verdict.sent = sent_;
    verdict.reported_length = report.length;
    verdict.reported_crc = report.crc;
    verdict.reported = report.received;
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

  SerialChannel& channel_;
  TransferFrontEnd& front_end_;
  const std::uint8_t* const data_;
  const std::uint32_t size_;
  const std::uint32_t step_increment_;
  std::uint32_t step_threshold_;
  std::uint32_t sent_ = 0;
  bool waiting_ = true;
  bool xoff_seen_ = false;
  std::uint32_t xoff_count_ = 0;
  std::uint8_t byte_ = 0;
};

}  // namespace

Verdict SendFirmware(SerialChannel& channel, TransferFrontEnd& front_end, const std::uint8_t* data,
                     std::uint32_t size, std::uint32_t firmware_crc) {
  return Run(channel, front_end, data, size).Execute(firmware_crc);
}

}  // namespace kerno
