// kerno-flash: uploads a firmware image from the command line, with the same engine as the window.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include "console_front_end.hpp"
#include "exit_codes.hpp"
#include "flash_options.hpp"
#include "image/crc32.hpp"
#include "image/firmware_image.hpp"
#include "interrupt.hpp"
#include "json_text.hpp"
#include "kerno_version.hpp"
#include "protocol/firmware_transfer.hpp"
#include "serial/port_discovery.hpp"
#include "verdict_report.hpp"

namespace kerno::cli {
namespace {

constexpr const char* kInterruptedMessage = "interrupted; the port was released";

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) == 1;
#endif
}

// A name as messages show it: quoted, so that stray spaces show, with control characters escaped
// so that the message stays on one line.
std::string Quoted(const std::string& name) {
  std::string quoted = "'";
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void SayOnStderr(const std::string& message) { std::fprintf(stderr, "kerno-flash: %s\n", message.c_str()); }

// Writes what the program answers to stdout. A result that does not arrive is lost to whoever
// runs the program, so the failure decides the exit code.
int Answer(int exit_code, const std::string& text) {
  errno = 0;
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    SayOnStderr(std::string("cannot write the result to stdout: ") +
                (error != 0 ? std::strerror(error) : "write error"));
    return kExitOutputFailure;
  }
  return exit_code;
}

// An outcome without a result: a line on stderr, and with --json the error object on stdout.
int Fail(bool json, int exit_code, const std::string& message) {
  SayOnStderr(message);
  return json ? Answer(exit_code, ErrorJson(exit_code, message)) : exit_code;
}

int ListPorts(bool json) {
  const std::vector<std::string> ports = DiscoverPorts();
  if (ports.empty()) {
    SayOnStderr("no port can be opened now");
  }
  std::string text;
  for (const auto& port : ports) {
    text += port + "\n";
  }
  return Answer(kExitPassed, json ? PortListJson(ports) : text);
}

int Upload(const FlashOptions& options) {
  InstallInterruptHandler(options.json ? ErrorJson(kExitInterrupted, kInterruptedMessage) : "",
                          std::string("kerno-flash: ") + kInterruptedMessage + "\n");
  const LoadResult loaded = LoadFirmwareFile(options.file);
  if (const auto* error = std::get_if<LoadError>(&loaded)) {
    return Fail(options.json, kExitNoInput, error->message);
  }
  const FirmwareImage& image = std::get<FirmwareImage>(loaded);
  // No device would ever be announced an image of nothing.
  if (image.size() == 0) {
    return Fail(options.json, kExitNoInput, "cannot upload " + Quoted(options.file) + ": the file is empty");
  }
  if (Interrupted()) {
    return Fail(options.json, kExitInterrupted, "interrupted before the port was opened");
  }

  SerialChannel channel;
  if (channel.Open(options.port) != errNone) {
    return Fail(options.json, kExitLinkFailure, "cannot open " + Quoted(options.port) + ": " + channel.OpenFailure());
  }
  GuardPort(channel.Handle());

  std::optional<ProgressBar> progress;
  if (IsTerminal(stderr)) {
    progress.emplace(stderr);
  }
  const auto device_silent = [&] {
    SayOnStderr("waiting for the device on " + Quoted(options.port) + " to answer (" + image.name + ", " +
                std::to_string(image.size()) + " bytes, CRC-32 " + CrcDisplayForm(image.crc) + "); Ctrl-C stops");
  };
  ConsoleFrontEnd front_end(channel, image.size(), Interrupted, progress ? &*progress : nullptr, device_silent);
  const Verdict verdict = SendFirmware(channel, front_end, image.data(), image.size(), image.crc);
  // Unguarded first: the handler must not touch a descriptor that the close hands back.
  GuardPort(kNoPort);
  channel.Close();
  progress.reset();

  const RunOutcome outcome{verdict,   image.size(), image.crc, channel.Error(), front_end.stopped(),
                           front_end.stream_time().count()};
  const std::string error = OutcomeError(outcome);
  if (!error.empty()) {
    SayOnStderr(error);
  }
  return Answer(OutcomeExitCode(outcome), options.json ? OutcomeJson(outcome) : OutcomeText(outcome));
}

}  // namespace
}  // namespace kerno::cli

int main(int argc, char** argv) {
  using namespace kerno::cli;
#ifndef _WIN32
  // A reader that went away is an output error like any other, not a silent end.
  ::signal(SIGPIPE, SIG_IGN);
#endif
  const ParsedOptions parsed = ParseFlashOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "kerno-flash: %s (try --help)\n", parsed.error.c_str());
    return parsed.json ? Answer(kExitUsage, ErrorJson(kExitUsage, parsed.error)) : kExitUsage;
  }
  switch (parsed.options->mode) {
    case FlashOptions::Mode::Help:
      return Answer(kExitPassed, kUsage);
    case FlashOptions::Mode::Version:
      return Answer(kExitPassed, std::string("kerno-flash ") + kerno::kVersion + "\n");
    case FlashOptions::Mode::List:
      return ListPorts(parsed.options->json);
    case FlashOptions::Mode::Upload:
      break;
  }
  return Upload(*parsed.options);
}
