/*
 * Turns the kerno-flash command line into FlashOptions or a one-line reason, and builds the --help
 * text. Parse walks the arguments once: Value takes an option's value from after its "=" or from
 * the next argument, and FormatNamed and ByteNamed turn the values of --format and --fill into
 * their types. After the walk it picks a mode and checks how the options combine. UsageText joins
 * two fixed texts around Waits, which writes the run's wait constants through WaitText.
 * ParseFlashOptions wraps Parse and separately records whether --json appeared before "--", so
 * even a refused command line can be answered in JSON.
 */
#include "cli/entry/flash_options.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "cli/outcome/upload_result.hpp"
#include "cli/run/console_front_end.hpp"
#include "protocol/announce_schedule.hpp"
#include "protocol/firmware_transfer.hpp"
#include "serial/discovery/port_identity_match.hpp"

namespace kerno::cli {

namespace {

// The value of the option at `i`, after its "=" or as the next argument (then `i` moves on to
// it); none when the command line ends first.
std::optional<std::string> Value(const std::vector<std::string>& arguments, std::size_t& i) {
  const std::string& argument = arguments[i];
  // Only the first '=' splits, so "--trace=a=b.log" gives "a=b.log"; "--port=" gives an empty
  // value, which the callers of --port and --trace refuse.
  if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
    return argument.substr(equals + 1);
  }
  // An option with no "=" that is the last argument has no value; each caller turns that into its
  // own message.
  if (i + 1 == arguments.size()) {
    return std::nullopt;
  }
  // The pre-increment moves the caller's index onto the value, so "--port COM3" reads COM3 and the
  // walk resumes after it.
  return arguments[++i];
}

std::optional<ImageFormat> FormatNamed(const std::string& name) {
  // Names are matched exactly and case-sensitively; anything else, "HEX" included, gives none,
  // which Parse reports as the --format error.
  if (name == "bin") {
    return ImageFormat::Raw;
  }
  if (name == "hex") {
    return ImageFormat::IntelHex;
  }
  if (name == "srec") {
    return ImageFormat::SRecord;
  }
  return std::nullopt;
}

// A byte as 0xNN (or decimal): the whole text a number from 0 to 255.
std::optional<std::uint8_t> ByteNamed(const std::string& text) {
  // strtoul would skip leading whitespace and accept a sign, turning "-1" into a huge value;
  // refusing those first characters leaves only digits or a 0x prefix.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
    return std::nullopt;
  }
  char* end = nullptr;
  // Cleared first so that a range error is seen only when this call sets it.
  errno = 0;
  // Base 16 only with a 0x or 0X prefix, which strtoul then accepts itself: "0x1F" and "31" both
  // give 31, and "012" is read as decimal 12.
  const unsigned long value = std::strtoul(text.c_str(), &end,
                                           text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
  // The end must reach the terminator, so trailing text such as "0xFFz" fails; "0x100" (256) and
  // "300" are above 0xFF and fail too.
  if (errno != 0 || *end != '\0' || value > 0xFF) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

// Any error inside the walk returns at once, so an unknown option or a missing value wins even
// over --help; the combination checks run only after the walk.
ParsedOptions Parse(const std::vector<std::string>& arguments) {
  FlashOptions options;
  // These are held until the walk ends, so their position on the command line does not matter,
  // only which of them appeared.
  bool list = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // --port may be repeated and each value is added in order, while --trace, --format and --fill
    // keep only their last value.
    if (argument == "--port" || argument.rfind("--port=", 0) == 0) {
      const std::optional<std::string> port = Value(arguments, i);
      if (!port || port->empty()) {
        return {std::nullopt, "--port needs a port name"};
      }
      options.ports.push_back(*port);
    } else if (argument == "--all") {
      options.all = true;
    } else if (argument == "--repeat") {
      options.repeat = true;
    } else if (argument == "--pace") {
      options.pace = true;
    } else if (argument == "--trace" || argument.rfind("--trace=", 0) == 0) {
      const std::optional<std::string> trace = Value(arguments, i);
      if (!trace || trace->empty()) {
        return {std::nullopt, "--trace needs a file name"};
      }
      options.trace = *trace;
    } else if (argument == "--format" || argument.rfind("--format=", 0) == 0) {
      const std::optional<std::string> name = Value(arguments, i);
      // A missing value and an unknown name both leave the format empty and end in the same
      // message.
      options.format = name ? FormatNamed(*name) : std::nullopt;
      if (!options.format) {
        return {std::nullopt, "--format takes bin, hex or srec"};
      }
    } else if (argument == "--fill" || argument.rfind("--fill=", 0) == 0) {
      const std::optional<std::string> value = Value(arguments, i);
      // As with --format, a missing value and an unusable byte share one message.
      const std::optional<std::uint8_t> fill = value ? ByteNamed(*value) : std::nullopt;
      if (!fill) {
        return {std::nullopt, "--fill takes a byte, 0x00 to 0xFF"};
      }
      options.fill = *fill;
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--") {
      // Everything after "--" is a file name, even text that starts with '-', and the walk stops
      // there.
      files.insert(files.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return {std::nullopt, "unknown option " + argument};
    } else {
      files.push_back(argument);
    }
  }

  // Help, then version, return before any other check, so "--help --list FILE" still prints the
  // help.
  if (help) {
    options.mode = FlashOptions::Mode::Help;
    return {options, ""};
  }
  if (version) {
    options.mode = FlashOptions::Mode::Version;
    return {options, ""};
  }
  if (list) {
    // --format, --fill, --pace and --json pass with --list; only files, ports, --all, --repeat and
    // a trace are refused.
    if (!files.empty() || !options.ports.empty() || options.all || options.repeat || !options.trace.empty()) {
      return {std::nullopt, "--list takes no port, no file and no trace"};
    }
    options.mode = FlashOptions::Mode::List;
    return {options, ""};
  }
  for (const auto& port : options.ports) {
    std::string why;
    // A port spelled as a USB identity must also parse; if not, the reason ParsePortIdentity gave
    // is the error.
    if (IsIdentitySpelling(port) && !ParsePortIdentity(port, why)) {
      return {std::nullopt, why};
    }
    // With --all a port is asked for by the identity of every adapter it takes.
    if (options.all && !IsIdentitySpelling(port)) {
      return {std::nullopt,
              "--all takes every port, or with --port every port of a USB identity (usb:...), not " + port};
    }
  }
  if (options.ports.empty() && !options.all) {
    return {std::nullopt, "no port given (--port PORT, or --all)"};
  }
  // This caps only the --port values given here; the ports that --all finds are not counted at
  // this point.
  if (options.ports.size() > kMostPorts) {
    return {std::nullopt, "more than " + std::to_string(kMostPorts) + " ports given"};
  }
  // One log holds one upload on one port: runs on several ports would interleave their lines.
  if (!options.trace.empty() && (options.all || options.repeat || options.ports.size() != 1)) {
    return {std::nullopt, "--trace logs one upload on one port: not with several ports, --all or --repeat"};
  }
  // Exactly one file is needed, whether it came before or after "--".
  if (files.size() != 1) {
    return {std::nullopt, files.empty() ? "no file given" : "more than one file given"};
  }
  options.file = files.front();
  return {options, ""};
}

// "100 ms", "1 s": whole seconds in seconds, anything else in milliseconds.
std::string WaitText(std::chrono::milliseconds wait) {
  const auto count = wait.count();
  // Whole seconds only when the count divides by 1000: 2000 gives "2 s", 1500 gives "1500 ms", and
  // 0 gives "0 s".
  return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// The help text is split in two around Waits, so the wait figures between them come from the run's
// constants instead of fixed text.
constexpr const char* kUsageBeforeTheWaits =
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
    "\n";

constexpr const char* kUsageAfterTheWaits =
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

// Each wait in words, with the bound the run keeps.
std::string Waits() {
  // Each figure goes in through WaitText from the protocol constants, so changing a constant
  // changes this text with it.
  return "waits:\n"
         "  - The handshake announces the image every " +
         WaitText(kAnnouncePeriod) +
         " until the device answers, without\n"
         "    end; after " +
         WaitText(kSilenceNotice) +
         " without an answer a line on stderr says so. Ctrl-C stops it.\n"
         "  - After the device's answer, the first chunk waits up to " +
         WaitText(kFirstPauseGrace) +
         " for the pause that a\n"
         "    device sends right behind it, which a line that delivers bytes one at a time brings a\n"
         "    moment late.\n"
         "  - A pause in the stream (the device's XOFF) lasts until the device's XON, without end.\n"
         "  - A write that the port takes no byte of for " +
         WaitText(kWriteStallLimit) +
         " fails the link.\n"
         "  - After the image was sent, " +
         WaitText(kDeviceSilenceLimit) +
         " without any byte from the device fail the run.\n"
         "  - The report is the last seven bytes before the input has been quiet for " +
         WaitText(kQuietPeriod) +
         "; a\n"
         "    device that sends fewer and then nothing fails after the " +
         WaitText(kDeviceSilenceLimit) + " above.\n";
}

}  // namespace

// The const char* prefix plus the std::string from Waits makes a std::string, to which the fixed
// tail is then appended.
std::string UsageText() { return kUsageBeforeTheWaits + Waits() + kUsageAfterTheWaits; }

ParsedOptions ParseFlashOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed = Parse(arguments);
  // --json gets a scan of its own so that a usage error can still be answered in JSON; only
  // arguments before the first "--" count, since a "--json" after it is a file name.
  const auto end_of_options = std::find(arguments.begin(), arguments.end(), "--");
  parsed.json = std::find(arguments.begin(), end_of_options, "--json") != end_of_options;
  return parsed;
}

}  // namespace kerno::cli
