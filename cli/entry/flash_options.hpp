#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_format.hpp"

namespace kerno::cli {

struct FlashOptions {
  enum class Mode { Upload, List, Help, Version };
  Mode mode = Mode::Upload;
  std::vector<std::string> ports;  // in the order given; --all fills it from discovery
  bool all = false;
  bool repeat = false;
  std::string file;
  std::string trace;  // where to log the wire traffic; empty for no log
  bool json = false;
  bool pace = false;                  // writes no faster than 97% of the line rate, where that helps
  std::optional<ImageFormat> format;  // none: the file's extension decides
  std::uint8_t fill = 0xFF;           // the gaps between the records of a HEX or S-record file
};

// The text of --help. Its waits are written from the bounds the run keeps, so they cannot drift
// apart; the README and the man page list the same sentences.
std::string UsageText();

// The options, or a one-line reason why the command line is not usable.
struct ParsedOptions {
  std::optional<FlashOptions> options;
  std::string error;
  bool json = false;  // --json was given, so even a usage error is answered in JSON
};

ParsedOptions ParseFlashOptions(const std::vector<std::string>& arguments);

}  // namespace kerno::cli
