#pragma once

#include <string>
#include <vector>

#include "cli/entry/flash_options.hpp"
#include "image/firmware_image.hpp"

namespace kerno::cli {

// Flashes `ports` at once, a run per port on a thread of its own, all sharing the one image;
// with options.repeat, device after device on each port until a signal stops them. Prints each
// port's result (text or JSON Lines) and returns the program's exit code: 0 when every port
// passed, else 2 when any link failed, else 1; 130 once a signal stopped the runs; 74 when the
// results could not be written.
int RunProductionLine(const FlashOptions& options, const FirmwareImage& image, const std::vector<std::string>& ports);

}  // namespace kerno::cli
