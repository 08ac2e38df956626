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
  bool pace = false;  // writes no faster than 97% of the line rate, where that helps
  std::optional<ImageFormat> format;  // none: the file's extension decides
  std::uint8_t fill = 0xFF;           // the gaps between the records of a HEX or S-record file
};

inline constexpr const char* kUsage =
    "usage: kerno-flash --port PORT [--port PORT ...] [--repeat] [--pace] [--json] FILE\n"
    "       kerno-flash --port PORT [--pace] [--json] [--trace LOG] FILE\n"
    "       kerno-flash --all [--port usb:VVVV:PPPP ...] [--repeat] [--pace] [--json] FILE\n"
    "       kerno-flash --list [--json]\n"
    "\n"
    "Uploads FILE to the device on PORT and checks the device's own length and CRC-32 of what\n"
    "it received. Several ports are flashed at once, each by a run of its own.\n"
    "\n"
    "FILE: *.hex is read as Intel HEX, *.srec, *.s19, *.s28, *.s37 and *.mot as S-records (the\n"
    "extension in any case); the device receives the image the records build, from the lowest\n"
    "address to the highest. Every other file is sent as it is.\n"
    "\n"
    "  --port PORT  serial port: a device path (/dev/ttyUSB0), a name under /dev (ttyUSB0,\n"
    "               pts/0), on Windows a COM port (COM3), or the USB adapter behind it,\n"
    "               whatever its name: usb:VVVV:PPPP (VID and PID as --list shows them),\n"
    "               usb:VVVV:PPPP:SERIAL or usb-serial:SERIAL, refused when several ports\n"
    "               have it unless --all is given; give --port again for more ports\n"
    "  --all        every port that --list shows, simulated devices included; with\n"
    "               --port usb:..., every port of that identity\n"
    "  --repeat     device after device: after each upload the port is reopened and the next\n"
    "               device is announced to, until Ctrl-C, which prints the tally; a port that\n"
    "               disappears is waited for, a port given by identity under any name\n"
    "  --pace       on a UART or a USB-serial adapter (not CDC-ACM, not a pseudo-terminal),\n"
    "               write no faster than 97% of the line rate, so that at most about 200\n"
    "               bytes are on their way when the device pauses: for devices whose\n"
    "               buffer lasts less than their longest pause; costs about 3% of the time\n"
    "  --json       print the outcome as one JSON object on stdout, failures included; with\n"
    "               several ports or --repeat, one object per port and upload, one per line;\n"
    "               with --list, the ports as one JSON array of objects\n"
    "  --trace LOG  write a timestamped log of the run's wire traffic to the regular file LOG\n"
    "               (not the firmware file, not the port); one port only, without --repeat\n"
    "  --format bin send FILE as it is, whatever its name (--format hex or srec: read it as\n"
    "               Intel HEX or S-records, whatever its name)\n"
    "  --fill 0xNN  fill the gaps between the records of a HEX or S-record file with the byte\n"
    "               0xNN, not 0xFF (the value of erased flash)\n"
    "  --list       print the ports that can be opened now, one per line: the name, then\n"
    "               what the system tells of it (maker, product, serial number, VID:PID)\n"
    "  --help       print this text\n"
    "  --version    print the program's version\n"
    "\n"
    "waits:\n"
    "  - The handshake announces the image every 100 ms until the device answers, without\n"
    "    end; after 1 s without an answer a line on stderr says so. Ctrl-C stops it.\n"
    "  - After the device's answer, the first chunk waits up to 20 ms for the pause that a\n"
    "    device sends right behind it, which a line that delivers bytes one at a time brings a\n"
    "    moment late.\n"
    "  - A pause in the stream (the device's XOFF) lasts until the device's XON, without end.\n"
    "  - A write that the port takes no byte of for 1 s fails the link.\n"
    "  - After the image was sent, 10 s without any byte from the device fail the run.\n"
    "  - The report is the last seven bytes before the input has been quiet for 0.4 s; a\n"
    "    device that sends fewer and then nothing fails after the 10 s above.\n"
    "\n"
    "USB identity: no port with it exits with 2, several (without --all) with 64.\n"
    "\n"
    "several ports: a table (or JSON Lines) of every port's result; the exit code is 130 when\n"
    "       interrupted, else 0 when every port passed, else 2 when any link failed or any\n"
    "       port could not be opened, else 1\n"
    "\n"
    "exit codes: 0 passed, 1 the device's check failed, 2 link failure or port cannot be opened,\n"
    "            64 usage, 66 file cannot be loaded (a bad record of a HEX or S-record file\n"
    "            included), is empty or too large,\n"
    "            73 the trace file cannot be created, 74 the result cannot be written to\n"
    "            stdout, 130 interrupted\n";

// The options, or a one-line reason why the command line is not usable.
struct ParsedOptions {
  std::optional<FlashOptions> options;
  std::string error;
  bool json = false;  // --json was given, so even a usage error is answered in JSON
};

ParsedOptions ParseFlashOptions(const std::vector<std::string>& arguments);

}  // namespace kerno::cli
