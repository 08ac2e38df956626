#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "cli/run/paced_channel.hpp"
#include "cli/report/progress_bar.hpp"
#include "protocol/front_end.hpp"
#include "serial/channel/serial_channel.hpp"

namespace kerno::cli {

// A device that has not answered the announce frames this long after the run's start is said to
// be awaited, once: the user learns that the uploader waits, and for what.
inline constexpr std::chrono::seconds kSilenceNotice{1};

// The uploader's side of a run: a stop request (Ctrl-C), an optional progress bar, a notice when
// the device stays silent, and the streaming time.
class ConsoleFrontEnd final : public TransferFrontEnd {
 public:
  // `stop_requested` is asked at every poll; once it answers true the run is ended the way
  // closing the window ends it: the port is released and the code becomes errClosing.
  // `progress` may be null (not a terminal). `device_silent`, when given, is called once if the
  // device has not answered the announce frames within kSilenceNotice of the run's start.
  ConsoleFrontEnd(SerialChannel& channel, std::uint32_t image_size, std::function<bool()> stop_requested,
                  ProgressDisplay* progress, std::function<void()> device_silent = {});

  void ProcessMessages() override;
  void Idle(const LineWait& wait) override;
  void DeviceAnswered() override;
  void StreamEnded() override;
  void StepProgress(std::uint32_t sent, std::uint32_t size) override;
  void ShowVerdict(const Verdict& verdict) override;

  // The run's writes go through `pacer` (null: unpaced): a chunk held up by it waits for its
  // time, not for room in the port.
  void PaceBy(PacedChannel* pacer) { pacer_ = pacer; }

  bool stopped() const { return stopped_; }
  bool device_answered() const { return first_answer_ != std::chrono::steady_clock::time_point{}; }
  // From the XON that started the stream to the last chunk, or to the end of a run that failed
  // while streaming; zero when the device never answered.
  std::chrono::duration<double> stream_time() const { return stream_end_ - first_answer_; }

 private:
  SerialChannel& channel_;
  std::uint32_t image_size_;
  std::function<bool()> stop_requested_;
  ProgressDisplay* progress_;
  std::function<void()> device_silent_;
  std::chrono::steady_clock::time_point started_;
  std::uint32_t sent_ = 0;
  std::chrono::steady_clock::time_point first_answer_{};
  std::chrono::steady_clock::time_point stream_end_{};
  bool stopped_ = false;
  PacedChannel* pacer_ = nullptr;

  // Bytes a second since the stream began, once a second of it has passed; 0 before.
  double RateSoFar() const;
};

}  // namespace kerno::cli
