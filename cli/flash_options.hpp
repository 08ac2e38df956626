/*
 * Describes what a kerno-flash command line asks for, and holds the help text that documents it.
 * ParseFlashOptions turns the arguments after the program name into a FlashOptions. Its mode picks
 * upload, port listing, help or version, while json and trace shape what upload and list print.
 * When the line is not usable, ParsedOptions carries no options and gives a one-line error
 * instead.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kerno::cli {

struct FlashOptions {
  enum class Mode { Upload, List, Help, Version };
  // Upload is the default, so a line that names only a port and a file uploads.
  Mode mode = Mode::Upload;
  std::string port;
  std::string file;
  std::string trace;  // where to log the wire traffic; empty for no log
  bool json = false;
};

inline constexpr const char* kUsage =
    "usage: kerno-flash --port PORT [--json] [--trace LOG] FILE\n"
    "       kerno-flash --list [--json]\n"
    "\n"
    "Uploads FILE to the device on PORT and checks the device's own length and CRC-32 of what\n"
    "it received.\n"
    "\n"
    "  --port PORT  serial port: a device path (/dev/ttyUSB0), a name under /dev (ttyUSB0),\n"
    "               or on Windows a COM port (COM3)\n"
    "  --json       print the result as one JSON object on stdout; with --list, the ports\n"
    "               as one JSON array of objects\n"
    "  --trace LOG  write a timestamped log of the run's wire traffic to the file LOG\n"
    "  --list       print the ports that can be opened now, one per line: the name, then\n"
    "               what the system tells of it (maker, product, serial number, VID:PID)\n"
    "  --help       print this text\n"
    "  --version    print the program's version\n"
    "\n"
    "exit codes: 0 passed, 1 the device's check failed, 2 link failure or port cannot be opened,\n"
    "            64 usage, 66 file cannot be loaded or too large, 73 trace file cannot be\n"
    "            created, 130 interrupted\n";

// The options, or a one-line reason why the command line is not usable.
struct ParsedOptions {
  // Empty when the line is not usable; main then prints error and exits with 64.
  std::optional<FlashOptions> options;
  std::string error;
};

ParsedOptions ParseFlashOptions(const std::vector<std::string>& arguments);

}  // namespace kerno::cli
