#include "cli/run/console_front_end.hpp"

#include <algorithm>
#include <chrono>

namespace kerno::cli {
namespace {

// An idle poll sleeps on the port until the line or a deadline wakes it, but no longer than
// this: a stop request raised on another port's thread is seen within it.
constexpr std::chrono::milliseconds kLongestIdleWait{50};
constexpr std::chrono::seconds kRateAfter{1};

}  // namespace

ConsoleFrontEnd::ConsoleFrontEnd(SerialChannel& channel, std::uint32_t image_size, std::function<bool()> stop_requested,
                                 ProgressDisplay* progress, std::function<void()> device_silent)
    : channel_(channel),
      image_size_(image_size),
      stop_requested_(std::move(stop_requested)),
      progress_(progress),
      device_silent_(std::move(device_silent)),
      started_(std::chrono::steady_clock::now()) {}

void ConsoleFrontEnd::ProcessMessages() {
  if (!stopped_ && stop_requested_()) {
    stopped_ = true;
    channel_.Close();
    channel_.SetError(errClosing);
  }
  if (device_silent_ && first_answer_ == std::chrono::steady_clock::time_point{} &&
      std::chrono::steady_clock::now() - started_ >= kSilenceNotice) {
    device_silent_();
    device_silent_ = nullptr;
  }
}

void ConsoleFrontEnd::Idle(const LineWait& wait) {
  const auto now = std::chrono::steady_clock::now();
  auto until = std::min(wait.until, now + kLongestIdleWait);
  bool room = wait.room;
  if (room && pacer_ != nullptr) {
    if (const auto next_room = pacer_->NextRoom(); next_room > now) {
      room = false;
      until = std::min(until, next_room);
    }
  }
  if (device_silent_ && first_answer_ == std::chrono::steady_clock::time_point{}) {
    until = std::min(until, started_ + kSilenceNotice);
  }
  channel_.WaitForLine(room, until);
}

// The bar appears when the device takes data, and stays where it was during a pause.
void ConsoleFrontEnd::DeviceAnswered() {
  if (first_answer_ == std::chrono::steady_clock::time_point{}) {
    first_answer_ = stream_end_ = std::chrono::steady_clock::now();
  }
  if (progress_ != nullptr) {
    progress_->Show(sent_, image_size_, RateSoFar());
  }
}

// Progress steps come at thresholds that the last byte need not reach, so the end of streaming
// is taken from the run itself.
void ConsoleFrontEnd::StreamEnded() { stream_end_ = std::chrono::steady_clock::now(); }

void ConsoleFrontEnd::StepProgress(std::uint32_t sent, std::uint32_t size) {
  sent_ = sent;
  if (progress_ != nullptr) {
    progress_->Show(sent, size, RateSoFar());
  }
}

// A rate taken over less than a second swings with every pause and every burst of the driver.
double ConsoleFrontEnd::RateSoFar() const {
  const std::chrono::duration<double> streaming = std::chrono::steady_clock::now() - first_answer_;
  return streaming < kRateAfter ? 0 : sent_ / streaming.count();
}

void ConsoleFrontEnd::ShowVerdict(const Verdict& verdict) {
  // A run that failed while streaming streamed until it ended.
  if (first_answer_ != std::chrono::steady_clock::time_point{} && verdict.sent != image_size_) {
    stream_end_ = std::chrono::steady_clock::now();
  }
  if (progress_ != nullptr) {
    progress_->Finish();
  }
}

}  // namespace kerno::cli
