#pragma once

#include <string>
#include <vector>

#include "image/firmware_image.hpp"

namespace kerno::cli {

// How the ports of a run are served and their results printed.
struct ProductionLineMode {
  bool repeat = false;  // device after device on each port, until a signal
  bool json = false;    // JSON Lines instead of a table
  bool pace = false;    // writes no faster than the line, where that helps (PacingHelps)
};

// Flashes `ports` at once, a run per port on a thread of its own, all sharing the one image;
// with mode.repeat, device after device on each port until a signal stops them. Prints each
// port's result (text or JSON Lines) and returns the program's exit code: 0 when every port
// passed, else 2 when any link failed, else 1; 130 once a signal stopped the runs; 74 when the
// results could not be written.
int RunProductionLine(const ProductionLineMode& mode, const FirmwareImage& image,
                      const std::vector<std::string>& ports);

}  // namespace kerno::cli
