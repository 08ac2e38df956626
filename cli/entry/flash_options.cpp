#include "cli/entry/flash_options.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "cli/signals/interrupt.hpp"
#include "serial/port_identity_match.hpp"

namespace kerno::cli {

namespace {

// The value of the option at `i`, after its "=" or as the next argument (then `i` moves on to
// it); none when the command line ends first.
std::optional<std::string> Value(const std::vector<std::string>& arguments, std::size_t& i) {
  const std::string& argument = arguments[i];
  if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
    return argument.substr(equals + 1);
  }
  if (i + 1 == arguments.size()) {
    return std::nullopt;
  }
  return arguments[++i];
}

std::optional<ImageFormat> FormatNamed(const std::string& name) {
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
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') {
    return std::nullopt;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), &end, text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10);
  if (errno != 0 || *end != '\0' || value > 0xFF) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value);
}

ParsedOptions Parse(const std::vector<std::string>& arguments) {
  FlashOptions options;
  bool list = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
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
      options.format = name ? FormatNamed(*name) : std::nullopt;
      if (!options.format) {
        return {std::nullopt, "--format takes bin, hex or srec"};
      }
    } else if (argument == "--fill" || argument.rfind("--fill=", 0) == 0) {
      const std::optional<std::string> value = Value(arguments, i);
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
      files.insert(files.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, arguments.end());
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      return {std::nullopt, "unknown option " + argument};
    } else {
      files.push_back(argument);
    }
  }

  if (help) {
    options.mode = FlashOptions::Mode::Help;
    return {options, ""};
  }
  if (version) {
    options.mode = FlashOptions::Mode::Version;
    return {options, ""};
  }
  if (list) {
    if (!files.empty() || !options.ports.empty() || options.all || options.repeat || !options.trace.empty()) {
      return {std::nullopt, "--list takes no port, no file and no trace"};
    }
    options.mode = FlashOptions::Mode::List;
    return {options, ""};
  }
  for (const auto& port : options.ports) {
    std::string why;
    if (IsIdentitySpelling(port) && !ParsePortIdentity(port, why)) {
      return {std::nullopt, why};
    }
    // With --all a port is asked for by the identity of every adapter it takes.
    if (options.all && !IsIdentitySpelling(port)) {
      return {std::nullopt, "--all takes every port, or with --port every port of a USB identity (usb:...), not " + port};
    }
  }
  if (options.ports.empty() && !options.all) {
    return {std::nullopt, "no port given (--port PORT, or --all)"};
  }
  if (options.ports.size() > kMostPorts) {
    return {std::nullopt, "more than " + std::to_string(kMostPorts) + " ports given"};
  }
  // One log holds one upload on one port: runs on several ports would interleave their lines.
  if (!options.trace.empty() && (options.all || options.repeat || options.ports.size() != 1)) {
    return {std::nullopt, "--trace logs one upload on one port: not with several ports, --all or --repeat"};
  }
  if (files.size() != 1) {
    return {std::nullopt, files.empty() ? "no file given" : "more than one file given"};
  }
  options.file = files.front();
  return {options, ""};
}

}  // namespace

ParsedOptions ParseFlashOptions(const std::vector<std::string>& arguments) {
  ParsedOptions parsed = Parse(arguments);
  const auto end_of_options = std::find(arguments.begin(), arguments.end(), "--");
  parsed.json = std::find(arguments.begin(), end_of_options, "--json") != end_of_options;
  return parsed;
}

}  // namespace kerno::cli
