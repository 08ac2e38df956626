#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "polling_timer.hpp"
#include "progress_bar.hpp"
#include "protocol/front_end.hpp"
#include "serial/serial_channel.hpp"

namespace kerno::cli {

// The uploader's side of a run: the announce timer, a stop request (Ctrl-C), an optional
// progress bar, and the verdict kept for printing.
class ConsoleFrontEnd final : public TransferFrontEnd {
 public:
  // `stop_requested` is asked at every poll; once it answers true the run is ended the way
  // closing the window ends it: the port is released and the code becomes errClosing.
  // `progress` may be null (not a terminal).
  ConsoleFrontEnd(SerialChannel& channel, std::uint32_t image_size, std::function<bool()> stop_requested,
                  ProgressBar* progress);

  void ProcessMessages() override;
  void Idle() override;
  void SetAnnounceTimer(bool enabled) override;
  void DeviceAnswered() override;
  void StepProgress(std::uint32_t sent, std::uint32_t size) override;
  void ShowVerdict(const Verdict& verdict) override;
  WireTrace* Trace() override { return trace_; }

  // Logs the run and its announce frames to `trace` (null: no log).
  void TraceTo(WireTrace* trace) { trace_ = trace; }

  bool stopped() const { return stopped_; }
  // From the XON that started the stream to the last chunk; zero when the image never went out.
  std::chrono::duration<double> stream_time() const { return last_chunk_ - first_answer_; }
  std::uint32_t announce_frames() const { return announce_frames_; }

 private:
  SerialChannel& channel_;
  std::uint32_t image_size_;
  std::function<bool()> stop_requested_;
  ProgressBar* progress_;
  PollingTimer announce_timer_;
  std::uint32_t sent_ = 0;
  std::chrono::steady_clock::time_point first_answer_{};
  std::chrono::steady_clock::time_point last_chunk_{};
  bool stopped_ = false;
  WireTrace* trace_ = nullptr;
  std::uint32_t announce_frames_ = 0;
};

}  // namespace kerno::cli
