#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "cli/report/progress_bar.hpp"
#include "cli/outcome/upload_result.hpp"
#include "image/firmware_image.hpp"
#include "protocol/wire_trace.hpp"

namespace kerno::cli {

// One upload on one port, as every mode of the uploader runs it: the port is opened, guarded
// against an ending signal in `guard_slot`, the image sent, and the port released. A stop
// request (Interrupted) ends the run. `progress` may be null; `device_silent` is called once
// when the device has not answered within a second; `trace`, when not null, logs the run. With
// `pace`, the writes to a port where that helps (PacingHelps) go no faster than 97% of the line.
PortUpload UploadOnPort(const std::string& port, const FirmwareImage& image, std::size_t guard_slot,
                        ProgressDisplay* progress, std::function<void()> device_silent, WireTrace* trace = nullptr,
                        bool pace = false);

}  // namespace kerno::cli
