#include "fuzz/scripted_upload.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

#include "image/crc32.hpp"
#include "protocol/announce_schedule.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_format.hpp"
#include "serial/channel/byte_channel.hpp"

namespace kerno::fuzz {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLargestImage = 1024;
constexpr Clock::duration kClockStep = std::chrono::milliseconds(200);

class Script {
 public:
  explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint8_t> Next() {
    if (position_ == bytes_.size()) {
      return std::nullopt;
    }
    return bytes_[position_++];
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// The device's side of the line, played from the script. It keeps what the run wrote.
class ScriptedLine final : public ByteChannel {
 public:
  explicit ScriptedLine(Script& script) : script_(script) {}

  std::uint32_t BytesPending() override {
    if (hung_up_) {
      SetError(errStatus);
      return 0;
    }
    const std::optional<std::uint8_t> command = script_.Next();
    if (!command || *command >= 0xF0) {
      hung_up_ = true;
      SetError(errStatus);
      return 0;
    }
    Obey(*command);
    return static_cast<std::uint32_t>(incoming_.size());
  }

  std::uint32_t Write(const void* buffer, std::uint32_t count) override {
    writes_after_stop += closed_ ? 1 : 0;
    if (hung_up_) {
      SetError(errWrite);
      return 0;
    }
    const std::uint32_t taken = std::min(count, write_limit_.value_or(count));
    write_limit_.reset();
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    written.insert(written.end(), bytes, bytes + taken);
    if (taken < count) {
      SetError(errWrite);
    }
    return taken;
  }

  std::uint32_t Read(void* buffer, std::uint32_t count) override {
    const auto got = static_cast<std::uint32_t>(std::min<std::size_t>(count, hung_up_ ? 0 : incoming_.size()));
    std::copy_n(incoming_.begin(), got, static_cast<std::uint8_t*>(buffer));
    incoming_.erase(incoming_.begin(), incoming_.begin() + got);
    // The run reads only what it counted; a line that hung up since delivers nothing.
    if (hung_up_ && got == 0) {
      SetError(errNoData);
    }
    return got;
  }

  // A frame of the announce schedule goes out like any write but is not the run's. True when
  // one was due.
  bool PollFrame(AnnounceSchedule& schedule) {
    const std::size_t before = written.size();
    const std::uint32_t writes_before = writes_after_stop;
    const bool due = schedule.Poll(now);
    written.resize(before);
    writes_after_stop = writes_before;
    return due;
  }

  // The user's stop closes the port: from then on it is as dead as a line that hung up.
  void Close() {
    closed_ = true;
    hung_up_ = true;
  }

  Clock::time_point now{};
  bool stop_requested = false;
  std::vector<std::uint8_t> written;  // what the run wrote, in order
  std::uint32_t writes_after_stop = 0;

 private:
  void Obey(std::uint8_t command) {
    const std::uint8_t low = command & 0x3F;
    switch (command >> 6) {
      case 0:
        for (std::uint8_t i = 0; i < low; ++i) {
          if (const auto byte = script_.Next()) {
            incoming_.push_back(*byte);
          }
        }
        break;
      case 1:
        now += low * kClockStep;
        break;
      case 2:
        if (const auto byte = script_.Next()) {
          incoming_.insert(incoming_.end(), low + 1U, *byte);
        }
        break;
      default:
        if (command < 0xE0) {
          write_limit_ = command & 0x1F;
        } else {
          stop_requested = true;
        }
        break;
    }
  }

  Script& script_;
  std::deque<std::uint8_t> incoming_;
  std::optional<std::uint32_t> write_limit_;
  bool hung_up_ = false;
  bool closed_ = false;
};

// The user and the window: a stop when the script asks for one, the announce frames on the
// script's clock, and a record of what the run showed.
class ScriptedFrontEnd final : public TransferFrontEnd {
 public:
  explicit ScriptedFrontEnd(ScriptedLine& line) : line_(line) {}

  void ProcessMessages() override {
    if (line_.stop_requested && !stopped) {
      stopped = true;
      status_before_stop = line_.Error();
      line_.Close();
      line_.SetError(errClosing);
    }
    if (announce_ != nullptr && line_.PollFrame(*announce_)) {
      frames_after_answer += answered ? 1 : 0;
    }
  }

  // The frames are kept apart from the run's writes, so the script's clock fires them here.
  bool ClockAnnounces(AnnounceSchedule* schedule) override {
    announce_ = schedule;
    return true;
  }

  void DeviceAnswered() override { answered = true; }
  void StepProgress(std::uint32_t, std::uint32_t) override {}
  void ShowVerdict(const Verdict&) override { ++verdicts; }
  Clock::time_point Now() override { return line_.now; }

  bool stopped = false;
  LinkStatus status_before_stop = errNone;
  bool answered = false;
  std::uint32_t frames_after_answer = 0;
  int verdicts = 0;

 private:
  ScriptedLine& line_;
  AnnounceSchedule* announce_ = nullptr;
};

std::vector<std::uint8_t> Image(std::uint32_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    image[i] = static_cast<std::uint8_t>(i * 31 + 7);
  }
  return image;
}

}  // namespace

ScriptedUpload RunScriptedUpload(std::span<const std::uint8_t> script_bytes) {
  Script script(script_bytes);
  ScriptedUpload upload;
  const std::uint32_t high = script.Next().value_or(0);
  const std::uint32_t low = script.Next().value_or(0);
  upload.size = (high << 8 | low) % (kLargestImage + 1);
  const std::vector<std::uint8_t> image = Image(upload.size);
  const std::uint32_t crc = CalcCRC32(image.data(), upload.size);

  ScriptedLine line(script);
  ScriptedFrontEnd front_end(line);
  upload.verdict = SendFirmware(line, front_end, image.data(), upload.size, crc).verdict;
  upload.status = line.Error();
  upload.stopped = front_end.stopped;

  auto& violations = upload.violations;
  const Verdict& v = upload.verdict;
  if (front_end.verdicts != 1) {
    violations.push_back("the verdict was shown " + std::to_string(front_end.verdicts) + " times");
  }
  if (v.checks_passed() &&
      (v.sent != upload.size || v.reported_length != upload.size || v.reported_crc != crc || v.pauses == 0)) {
    violations.push_back("the verdict passed without a report that matches the image");
  }
  // Frames only ever come before the device's answer; the rest of what went out is the image's
  // first `sent` bytes, then the echoed closing XON bytes.
  if (front_end.frames_after_answer != 0) {
    violations.push_back("an announce frame went out after the device answered");
  }
  const std::vector<std::uint8_t>& by_run = line.written;
  if (v.sent > by_run.size() || !std::equal(image.begin(), image.begin() + v.sent, by_run.begin())) {
    violations.push_back("the sent count is not what the port took of the image");
  } else if (std::any_of(by_run.begin() + v.sent, by_run.end(), [](std::uint8_t b) { return b != kXon; })) {
    violations.push_back("something other than XON went out after the image");
  }
  if (line.writes_after_stop != 0) {
    violations.push_back("the run wrote to the port after the stop closed it");
  }
  if (upload.stopped && front_end.status_before_stop == errNone && upload.status != errClosing) {
    violations.push_back(std::string("a stop ended as ") + LinkStatusName(upload.status));
  }
  if (upload.status == errNone && v.sent != upload.size) {
    violations.push_back("the run ended short of the image with no failure recorded");
  }
  return upload;
}

}  // namespace kerno::fuzz
