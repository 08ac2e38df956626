#include "cli/run/production_line.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/report/console_output.hpp"
#include "cli/outcome/exit_codes.hpp"
#include "cli/report/json_report.hpp"
#include "cli/report/messages.hpp"
#include "cli/report/port_lines.hpp"
#include "cli/report/text_report.hpp"
#include "cli/run/port_choice.hpp"
#include "cli/run/port_upload.hpp"
#include "cli/signals/interrupt.hpp"

namespace kerno::cli {
namespace {

// How often a port that is gone is looked for again.
constexpr std::chrono::milliseconds kReopenPause{200};

void PauseUnlessInterrupted(std::chrono::milliseconds pause) {
  const auto until = std::chrono::steady_clock::now() + pause;
  while (!Interrupted() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class ProductionLine {
 public:
  ProductionLine(const ProductionLineMode& mode, const FirmwareImage& image, const std::vector<std::string>& ports)
      : mode_(mode), image_(image), ports_(ports), results_(ports.size()) {
    for (const auto& port : ports) {
      port_width_ = std::max(port_width_, port.size());
    }
    if (IsTerminal(stderr)) {
      lines_.emplace(stderr, ports);
    }
  }

  int Run() {
    if (mode_.repeat && !mode_.json) {
      Print(TableHeader(port_width_, true));
    }
    std::vector<std::thread> runs;
    for (std::size_t slot = 0; slot < ports_.size(); ++slot) {
      runs.emplace_back([this, slot] {
        if (mode_.repeat) {
          ServeDevices(slot);
        } else {
          Show(slot, "announcing the image");
          results_[slot] = Flash(slot, 0);
          Finished(slot, results_[slot], 0);
        }
      });
    }
    for (auto& run : runs) {
      run.join();
    }
    if (!mode_.repeat) {
      PrintSummary();
    } else if (mode_.json) {
      SayOnStderr(TallyText(tally_));
    } else {
      Print(TallyText(tally_) + "\n");
    }
    return ExitCode();
  }

 private:
  PortUpload Flash(std::size_t slot, unsigned device) {
    const std::string number = device == 0 ? "" : DeviceLabel(device) + ": ";
    const auto device_silent = [this, slot, number] {
      if (lines_) {
        lines_->Set(slot, number + WaitingForDevice());
      } else {
        SayOnStderr(WaitingForDevice(ports_[slot]));
      }
    };
    // A port given by identity is looked up at every turn: a device that was unplugged may come
    // back under another name.
    PortUpload unplugged;
    const std::string port = PortNow(ports_[slot], unplugged.open_failure);
    if (port.empty()) {
      unplugged.port = ports_[slot];
      return unplugged;
    }
    return UploadOnPort(port, image_, slot, lines_ ? &lines_->Progress(slot) : nullptr, device_silent, nullptr,
                        mode_.pace);
  }

  // Device after device until a signal. A port that is gone, or that went away before a device
  // answered (an adapter unplugged), is waited for; so is one that refuses to open once it has
  // served a device, as a port that comes back may be probed by another program for a moment.
  // One that refuses from the start ends its line.
  void ServeDevices(std::size_t slot) {
    unsigned device = 1;
    bool waiting_for_port = false;
    while (!Interrupted() && !output_failed_) {
      if (!waiting_for_port) {
        Show(slot, DeviceLabel(device) + ": announcing the image");
      }
      const PortUpload upload = Flash(slot, device);
      if (Interrupted()) {
        // A device stopped half-way is shown, so that nobody takes it for flashed.
        if (upload.device_answered) {
          Finished(slot, upload, device);
        }
        return;
      }
      const bool served_before = device > 1 || waiting_for_port;
      if (upload.opened() ? !upload.device_answered : upload.port_missing() || served_before) {
        if (!waiting_for_port) {
          const std::string notice = WaitingForPort(upload.opened() ? "" : upload.open_failure.text);
          Show(slot, notice);
          if (!lines_) {
            SayOnStderr(Quoted(ports_[slot]) + ": " + notice);
          }
          waiting_for_port = true;
        }
        PauseUnlessInterrupted(kReopenPause);
        continue;
      }
      waiting_for_port = false;
      Finished(slot, upload, device);
      if (!upload.opened()) {
        return;
      }
      ++device;
    }
  }

  void Show(std::size_t slot, const std::string& text) {
    if (lines_) {
      lines_->Set(slot, text);
    }
  }

  void Finished(std::size_t slot, const PortUpload& upload, unsigned device) {
    const std::lock_guard lock(mutex_);
    const std::string headline = (device == 0 ? "" : DeviceLabel(device) + ": ") + Headline(upload);
    if (lines_) {
      lines_->Set(slot, headline);
    } else {
      SayOnStderr(Quoted(ports_[slot]) + ": " + headline);
    }
    if (mode_.repeat) {
      tally_.Count(upload);
      PrintLocked(mode_.json ? PortJson(upload, device, tally_) : TableRow(upload, port_width_, device));
    }
  }

  void PrintSummary() {
    std::string text = mode_.json ? "" : TableHeader(port_width_, false);
    for (const auto& result : results_) {
      tally_.Count(result);
      text += mode_.json ? PortJson(result, 0, tally_) : TableRow(result, port_width_, 0);
    }
    if (!mode_.json) {
      text += TallyText(tally_) + "\n";
    }
    Print(text);
  }

  // The table's header and the closing lines, with the port lines left above them as they are.
  void Print(const std::string& text) {
    const std::lock_guard lock(mutex_);
    Write(text);
  }

  // A row while the ports are still at work goes above their lines on a shared terminal.
  void PrintLocked(const std::string& text) {
    if (lines_ && IsTerminal(stdout)) {
      lines_->Above([&] { Write(text); });
    } else {
      Write(text);
    }
  }

  void Write(const std::string& text) { output_failed_ = !WriteToStdout(text) || output_failed_; }

  int ExitCode() const {
    if (output_failed_) {
      return kExitOutputFailure;
    }
    if (mode_.repeat) {
      // Only a signal or ports that refuse to open end the line.
      return Interrupted() ? kExitInterrupted : kExitLinkFailure;
    }
    bool link_failed = false;
    bool verdict_failed = false;
    for (const auto& result : results_) {
      if (result.opened() && result.outcome.interrupted) {
        return kExitInterrupted;
      }
      link_failed = link_failed || result.exit_code() == kExitLinkFailure;
      verdict_failed = verdict_failed || result.exit_code() == kExitVerdictFailed;
    }
    return link_failed ? kExitLinkFailure : verdict_failed ? kExitVerdictFailed : kExitPassed;
  }

  const ProductionLineMode mode_;
  const FirmwareImage& image_;
  const std::vector<std::string>& ports_;
  std::size_t port_width_ = 4;
  std::optional<PortLines> lines_;
  std::vector<PortUpload> results_;  // one per port; each written by its port's run alone
  std::mutex mutex_;                 // guards the tally and the output
  Tally tally_;
  std::atomic<bool> output_failed_{false};
};

}  // namespace

int RunProductionLine(const ProductionLineMode& mode, const FirmwareImage& image,
                      const std::vector<std::string>& ports) {
  return ProductionLine(mode, image, ports).Run();
}

}  // namespace kerno::cli
