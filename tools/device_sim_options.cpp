/*
 * Turns the command line into SimOptions by testing each argument in turn against the fixed words
 * (--help, --version, --once, --tty), then the table of flags that take no value, then the table
 * of settings that take one, given after '=' or as the next argument. A setting's function parses
 * the text, writes it into the DeviceBehaviour and returns false to reject it. The first unknown
 * or rejected argument ends parsing with a one-line reason. A repeated option overwrites the
 * earlier one, and the clash of --once with --tty is checked only once every argument has been
 * read.
 */
#include "tools/device_sim_options.hpp"

#include <charconv>
#include <functional>
#include <limits>
#include <map>

namespace kerno::sim {
namespace {

// The whole text must be the number, in range.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  // Value-initialised, so a failed parse never leaves an indeterminate value; from_chars takes no
  // leading whitespace or '+', and for an unsigned Number no '-'.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Overflow shows as result_out_of_range and trailing text such as "12ms" as an end short of the
  // text's end; empty text fails as well, so "--baud=" is rejected.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A CRC is written as the program shows it ($1A2B3C4D), or with 0x, or bare.
std::optional<std::uint32_t> ParseHex(std::string_view text) {
  // Only one prefix is stripped: "$0x1A" leaves "0x1A", which base 16 reads as 0 up to the 'x', so
  // the whole is rejected.
  if (text.starts_with("$")) {
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  return ParseNumber<std::uint32_t>(text, 16);
}

using Flag = std::function<void(DeviceBehaviour&)>;
// Applies the value; false when the value does not fit the option.
using Setting = std::function<bool(DeviceBehaviour&, std::string_view)>;

// Builds a Setting that takes only a whole decimal number within [least, most], both bounds
// included; the bounds default to Number's full range, so most settings check nothing but the
// parse.
template <typename Number, typename Apply>
Setting NumberSetting(Apply apply, Number least = std::numeric_limits<Number>::min(),
                      Number most = std::numeric_limits<Number>::max()) {
  return [apply, least, most](DeviceBehaviour& behaviour, std::string_view text) {
    const auto value = ParseNumber<Number>(text);
    // For example "--pause-every 0" fails here, because that setting's least is 1.
    if (!value || *value < least || *value > most) {
      return false;
    }
    apply(behaviour, *value);
    return true;
  };
}

// Built once, on first use; std::less<> lets find take the argument's string_view without making a
// std::string.
const std::map<std::string, Flag, std::less<>>& Flags() {
  static const std::map<std::string, Flag, std::less<>> flags = {
      {"--never-answer", [](DeviceBehaviour& b) { b.answer_announce = false; }},
      {"--xon-without-xoff", [](DeviceBehaviour& b) { b.xoff_before_xon = false; }},
      {"--never-pause", [](DeviceBehaviour& b) { b.pauses = false; }},
      {"--no-report", [](DeviceBehaviour& b) { b.send_report = false; }},
  };
  return flags;
}

const std::map<std::string, Setting, std::less<>>& Settings() {
  using std::uint32_t;
  static const std::map<std::string, Setting, std::less<>> settings = {
      {"--baud", NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.baud = v; })},
      {"--pause-every", NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.pause_every = v; }, 1)},
      {"--pause-us",
       NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.pause_length = std::chrono::microseconds(v); })},
      {"--length-error", NumberSetting<std::int32_t>([](DeviceBehaviour& b, std::int32_t v) { b.length_error = v; })},
      {"--crc-error",
       [](DeviceBehaviour& b, std::string_view text) {
         // ParseHex instead of NumberSetting, so the CRC is read in base 16 with its optional
         // prefix; any 32-bit value is accepted, and b is untouched when the text does not parse.
         const auto value = ParseHex(text);
         if (value) {
           b.crc_error = *value;
         }
         return value.has_value();
       }},
      // The surplus is made whole before it goes out.
      {"--surplus",
       NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.surplus_bytes = v; }, 0, kMostSurplusBytes)},
      {"--report-delay-ms",
       NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.report_delay = std::chrono::milliseconds(v); })},
      {"--hang-up-after", NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.hang_up_after = v; })},
      {"--uploads", NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.uploads = v; })},
      {"--abandon-after",
       NumberSetting<uint32_t>([](DeviceBehaviour& b, uint32_t v) { b.abandon_after = std::chrono::seconds(v); })},
  };
  return settings;
}

}  // namespace

ParsedSimOptions ParseSimOptions(const std::vector<std::string>& arguments) {
  SimOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--version") {
      options.version = true;
      continue;
    }
    if (argument == "--once") {
      options.once = true;
      continue;
    }
    // substr(6) drops the six characters of "--tty="; "--tty=" with nothing after it, or "--tty"
    // followed by an empty argument, is caught by the empty check below.
    if (argument == "--tty" || argument.starts_with("--tty=")) {
      if (argument != "--tty") {
        options.tty = std::string(argument.substr(6));
      } else if (i + 1 < arguments.size()) {
        options.tty = arguments[++i];
      } else {
        return {std::nullopt, "--tty needs a value"};
      }
      if (options.tty->empty()) {
        return {std::nullopt, "--tty needs a value"};
      }
      continue;
    }
    // Flags match the whole argument, so "--never-pause=1" is no flag; it falls through and is
    // reported as an unknown option, since no setting is named "--never-pause".
    if (const auto flag = Flags().find(argument); flag != Flags().end()) {
      flag->second(options.behaviour);
      continue;
    }
    // "--name value" or "--name=value".
    const std::size_t equals = argument.find('=');
    // Without '=', npos makes substr return the whole argument as the name.
    const std::string_view name = argument.substr(0, equals);
    const auto setting = Settings().find(name);
    if (setting == Settings().end()) {
      return {std::nullopt, "unknown option " + std::string(argument)};
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is taken even when it starts with "--": "--baud --once" consumes --once
      // and fails as an unusable value for --baud.
      value = arguments[++i];
    } else {
      return {std::nullopt, std::string(name) + " needs a value"};
    }
    if (!setting->second(options.behaviour, value)) {
      return {std::nullopt, "unusable value for " + std::string(name) + ": " + std::string(value)};
    }
  }
  // The watch for the host's release asks the pseudo-terminal who holds it.
  if (options.once && options.tty) {
    // Checked after the loop, so the order of the two options does not matter; with --help or
    // --version also given, this error is still returned.
    return {std::nullopt, "--once cannot be used with --tty"};
  }
  return {options, ""};
}

}  // namespace kerno::sim
