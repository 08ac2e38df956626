#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "image/firmware_image.hpp"
#include "progress_bar.hpp"
#include "protocol/wire_trace.hpp"
#include "serial/port_open_failure.hpp"
#include "verdict_report.hpp"

namespace kerno::cli {

// What one upload on one port came to.
struct PortUpload {
  std::string port;
  PortOpenFailure open_failure;  // why the port could not be opened; no text when it was
  RunOutcome outcome;            // the run's outcome, when the port was opened
  bool device_answered = false;  // a device answered the announce frames

  bool opened() const { return open_failure.text.empty(); }
  // The port is not there (an adapter that was unplugged), as opposed to one that refuses.
  bool port_missing() const;
  // The exit code this upload alone would end the program with.
  int exit_code() const;
};

// One upload on one port, as every mode of the uploader runs it: the port is opened, guarded
// against an ending signal in `guard_slot`, the image sent, and the port released. A stop
// request (Interrupted) ends the run. `progress` may be null; `device_silent` is called once
// when the device has not answered within a second; `trace`, when not null, logs the run. With
// `pace`, the writes to a port where that helps (PacingHelps) go no faster than 97% of the line.
PortUpload UploadOnPort(const std::string& port, const FirmwareImage& image, std::size_t guard_slot,
                        ProgressDisplay* progress, std::function<void()> device_silent,
                        WireTrace* trace = nullptr, bool pace = false);

}  // namespace kerno::cli
