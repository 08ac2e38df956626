#include "tools/device_protocol.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "image/crc32.hpp"

namespace kerno::sim {
namespace {

// Neither XON nor XOFF, so surplus bytes cannot be mistaken for flow control.
constexpr std::uint8_t kSurplusByte = 0x5A;
// Long enough for the host to have sent whatever it had in hand when the XOFF came.
constexpr std::chrono::milliseconds kDrainBeforeHangUp{100};
constexpr std::uint64_t kNoMorePauses = UINT64_MAX;

}  // namespace

DeviceProtocol::DeviceProtocol(const DeviceBehaviour& behaviour, DeviceLog& log) : behaviour_(behaviour), log_(log) {}

void DeviceProtocol::Receive(std::span<const std::uint8_t> bytes, Clock::time_point now,
                             std::vector<std::uint8_t>& out) {
  answered_in_this_read_ = false;
  if (phase_ == Phase::Receiving) {
    HeardFromHost(now);
  }
  for (const std::uint8_t byte : bytes) {
    TakeByte(byte, now, out);
  }
}

std::optional<DeviceProtocol::Clock::time_point> DeviceProtocol::Deadline() const {
  if (deadline_ && abandon_at_) {
    return std::min(*deadline_, *abandon_at_);
  }
  return deadline_ ? deadline_ : abandon_at_;
}

void DeviceProtocol::HeardFromHost(Clock::time_point now) {
  // A host held by a pause is silent on the device's word.
  if (behaviour_.abandon_after.count() > 0 && !paused_) {
    abandon_at_ = now + behaviour_.abandon_after;
  }
}

void DeviceProtocol::TakeByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out) {
  switch (phase_) {
    case Phase::AwaitingAnnounce:
      TakeAwaitedByte(byte, now, out);
      break;
    case Phase::Receiving:
      if (before_image_) {
        TakeHeadByte(byte, now, out);
      } else {
        TakeImageByte(byte, now, out);
      }
      break;
    case Phase::Closing:
      if (byte == kXon) {
        ++log_.xon_received;
      }
      break;
    case Phase::HangingUp:
    case Phase::HungUp:
      break;
  }
}

void DeviceProtocol::TakeAwaitedByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out) {
  // The host's echoes of the closing XON bytes may come after the report; a size byte that
  // happens to be 0x11 is not one of them.
  const bool size_byte = scanner_.ReadingSize();
  if (const auto size = scanner_.Feed(byte)) {
    ++log_.announce_frames;
    log_.announced_size = *size;
    if (behaviour_.uploads && log_.uploads_completed >= *behaviour_.uploads) {
      // The last board is gone from the fixture: the line drops when the host asks for another.
      phase_ = Phase::HungUp;
      log_.hung_up = true;
    } else if (behaviour_.answer_announce) {
      Answer(*size, now, out);
    }
  } else if (byte == kXon && !size_byte) {
    ++log_.xon_received;
  }
}

void DeviceProtocol::TakeHeadByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out) {
  if (byte == answered_frame_[late_frame_bytes_]) {
    if (++late_frame_bytes_ == answered_frame_.size()) {
      late_frame_bytes_ = 0;
      ++log_.announce_frames;
      // A frame read together with the one answered was on its way before the answer was.
      if (!answered_in_this_read_) {
        ++log_.frames_after_handshake;
      }
    }
    return;
  }
  // The bytes held as a possible frame were the start of the image after all.
  before_image_ = false;
  const std::size_t held = std::exchange(late_frame_bytes_, 0);
  for (std::size_t i = 0; i < held; ++i) {
    TakeByte(answered_frame_[i], now, out);
  }
  TakeByte(byte, now, out);
}

void DeviceProtocol::TakeImageByte(std::uint8_t byte, Clock::time_point now, std::vector<std::uint8_t>& out) {
  log_.image.push_back(byte);
  AfterProgress(now, out);
}

void DeviceProtocol::Answer(std::uint32_t size, Clock::time_point now, std::vector<std::uint8_t>& out) {
  phase_ = Phase::Receiving;
  answered_in_this_read_ = true;
  announced_ = size;
  answered_frame_ = MakeAnnounceFrame(size);
  before_image_ = size >= answered_frame_.size();
  late_frame_bytes_ = 0;
  log_.image.clear();
  paused_ = false;
  HeardFromHost(now);
  if (behaviour_.xoff_before_xon) {
    out.push_back(kXoff);
  }
  out.push_back(kXon);
  // The first pause comes right behind the handshake XON, in the same write, so that even an
  // image of one chunk sees a pause.
  next_pause_at_ = 0;
  AfterProgress(now, out);
}

void DeviceProtocol::AfterProgress(Clock::time_point now, std::vector<std::uint8_t>& out) {
  const std::uint64_t received = log_.image.size();
  if (behaviour_.hang_up_after && received >= *behaviour_.hang_up_after) {
    StartHangUp(now, out);
  } else if (received == announced_) {
    Complete(now, out);
  } else if (behaviour_.pauses && !paused_ && received >= next_pause_at_) {
    Pause(now, out);
  }
}

void DeviceProtocol::Pause(Clock::time_point now, std::vector<std::uint8_t>& out) {
  out.push_back(kXoff);
  paused_ = true;
  abandon_at_.reset();
  deadline_ = now + behaviour_.pause_length;
  // Pauses fall on a fixed grid of image positions and never merge: a host that got far ahead
  // before the device read its bytes still meets one pause per stretch, one after the other.
  next_pause_at_ = behaviour_.pause_every == 0 ? kNoMorePauses : next_pause_at_ + behaviour_.pause_every;
}

void DeviceProtocol::Complete(Clock::time_point now, std::vector<std::uint8_t>& out) {
  // The closing XON bytes also end a pause that the last bytes arrived in.
  out.insert(out.end(), kClosingXonCount, kXon);
  out.insert(out.end(), behaviour_.surplus_bytes, kSurplusByte);
  phase_ = Phase::Closing;
  abandon_at_.reset();
  deadline_ = now + behaviour_.report_delay;
}

void DeviceProtocol::StartHangUp(Clock::time_point now, std::vector<std::uint8_t>& out) {
  out.push_back(kXoff);
  phase_ = Phase::HangingUp;
  abandon_at_.reset();
  deadline_ = now + kDrainBeforeHangUp;
}

void DeviceProtocol::Report(Clock::time_point now, std::vector<std::uint8_t>& out) {
  if (behaviour_.send_report) {
    const auto received = static_cast<std::uint32_t>(log_.image.size());
    // Two's complement makes a negative error wrap like the 24-bit field does.
    const ReportBytes report = EncodeReport({received + static_cast<std::uint32_t>(behaviour_.length_error),
                                             CalcCRC32(log_.image.data(), received) ^ behaviour_.crc_error});
    out.insert(out.end(), report.begin(), report.end());
  }
  ++log_.uploads_completed;
  phase_ = Phase::AwaitingAnnounce;
  if (behaviour_.hang_up_after_report) {
    phase_ = Phase::HangingUp;
    deadline_ = now + *behaviour_.hang_up_after_report;
  }
}

void DeviceProtocol::Abandon() {
  phase_ = Phase::AwaitingAnnounce;
  deadline_.reset();
  abandon_at_.reset();
  paused_ = false;
  ++log_.uploads_abandoned;
}

void DeviceProtocol::Advance(Clock::time_point now, std::vector<std::uint8_t>& out) {
  if (abandon_at_ && now >= *abandon_at_) {
    Abandon();
    return;
  }
  if (!deadline_ || now < *deadline_) {
    return;
  }
  deadline_.reset();
  switch (phase_) {
    case Phase::Receiving:
      paused_ = false;
      out.push_back(kXon);
      HeardFromHost(now);
      AfterProgress(now, out);
      break;
    case Phase::Closing:
      Report(now, out);
      break;
    case Phase::HangingUp:
      phase_ = Phase::HungUp;
      log_.hung_up = true;
      break;
    case Phase::AwaitingAnnounce:
    case Phase::HungUp:
      break;
  }
}

}  // namespace kerno::sim
