/*
 * Turns the command line into FlashOptions with one port, an optional trace and the help, version
 * or list modes, or into a one-line reason. A later --port or --trace replaces an earlier one, and
 * help, version and list are chosen after the walk, in that order.
 */
#include "flash_options.hpp"

namespace kerno::cli {

ParsedOptions ParseFlashOptions(const std::vector<std::string>& arguments) {
  FlashOptions options;
  bool list = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--port") {
      if (i + 1 == arguments.size()) {
        return {std::nullopt, "--port needs a port name"};
      }
      options.port = arguments[++i];
    } else if (argument.rfind("--port=", 0) == 0) {
      // substr(7) drops the seven characters of "--port=", so "--port=COM3" gives "COM3";
      // "--port=" gives an empty port, which the check below refuses.
      options.port = argument.substr(7);
    } else if (argument == "--trace") {
      if (i + 1 == arguments.size()) {
        return {std::nullopt, "--trace needs a file name"};
      }
      options.trace = arguments[++i];
    } else if (argument.rfind("--trace=", 0) == 0) {
      // 8 is the length of "--trace=", so "--trace=run.log" gives "run.log"; an empty value leaves
      // the trace empty.
      options.trace = argument.substr(8);
    } else if (argument == "--json") {
      options.json = true;
    } else if (argument == "--list") {
      list = true;
    } else if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--") {
      // Everything after "--" is a file name, even text that starts with '-'.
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
    if (!files.empty() || !options.port.empty()) {
      return {std::nullopt, "--list takes no port and no file"};
    }
    options.mode = FlashOptions::Mode::List;
    return {options, ""};
  }
  // Checked only after help, version and list have returned, so those modes need no port.
  if (options.port.empty()) {
    return {std::nullopt, "no port given (--port PORT)"};
  }
  if (files.size() != 1) {
    return {std::nullopt, files.empty() ? "no file given" : "more than one file given"};
  }
  options.file = files.front();
  return {options, ""};
}

}  // namespace kerno::cli
