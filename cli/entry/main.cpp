// kerno-flash: uploads a firmware image from the command line, with the same engine as the window.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#ifdef _WIN32
#include "cli/entry/win32_console.hpp"
#include "platform/win32_wide_text.hpp"
#else
#include <signal.h>

#include "platform/posix_standard_descriptors.hpp"
#endif

#include "cli/entry/flash_options.hpp"
#include "cli/report/console_output.hpp"
#include "cli/outcome/exit_codes.hpp"
#include "cli/report/json_report.hpp"
#include "cli/report/messages.hpp"
#include "cli/report/text_report.hpp"
#include "cli/run/port_choice.hpp"
#include "cli/run/port_upload.hpp"
#include "cli/run/production_line.hpp"
#include "cli/signals/interrupt.hpp"
#include "image/firmware_image.hpp"
#include "image/image_summary.hpp"
#include "kerno_version.hpp"
#include "platform/utf8_path.hpp"
#include "protocol/wire_trace.hpp"
#include "serial/discovery/port_discovery.hpp"

namespace kerno::cli {
namespace {

// An outcome without a result: a line on stderr, and with --json the error object on stdout.
int Fail(bool json, int exit_code, const std::string& message) {
  SayOnStderr(message);
  return json ? Answer(exit_code, ErrorJson(exit_code, message)) : exit_code;
}

// What a second, later signal says as the program ends.
void InstallInterruptMessages(bool json, const std::string& message) {
  InstallInterruptHandler(json ? ErrorJson(kExitInterrupted, message) : "", StderrLine(message));
}

// Each probe opens a port and sets its exclusive flag for a moment.
std::vector<PortInfo> ProbedPorts() {
  const auto held = HoldOffEndingSignal();
  return DiscoverPorts(kEveryPort);
}

int ListPorts(bool json) {
  InstallInterruptMessages(json, kEveryPortReleasedMessage);
  const std::vector<PortInfo> ports = ProbedPorts();
  if (Interrupted()) {
    return Fail(json, kExitInterrupted, kEveryPortReleasedMessage);
  }
  if (ports.empty()) {
    SayOnStderr(kNoPortMessage);
  }
  return Answer(kExitPassed, json ? PortListJson(ports) : PortListText(ports));
}

// One port, once: the result alone, as text or one JSON object.
int UploadOnce(const FlashOptions& options, const FirmwareImage& image, const std::string& port) {
  // Created before the port is touched, so a log that cannot be written costs no device an upload.
  std::unique_ptr<WireTrace> trace;
  if (!options.trace.empty()) {
    std::string why;
    trace = WireTrace::Open(PathFromUtf8(options.trace), /*append=*/false,
                            {{PathFromUtf8(options.file), "the firmware file"}, {PathFromUtf8(port), "the port"}}, why);
    if (trace == nullptr) {
      return Fail(options.json, kExitCannotCreate, "cannot write the trace to " + Quoted(options.trace) + ": " + why);
    }
  }
  std::optional<ProgressBar> progress;
  if (IsTerminal(stderr)) {
    progress.emplace(stderr);
  }
  const auto device_silent = [&] { SayOnStderr(WaitingForDevice(port, &image)); };
  const PortUpload upload = UploadOnPort(port, image, 0, progress ? &*progress : nullptr, device_silent, trace.get(),
                                         options.pace);
  progress.reset();
  if (!upload.opened()) {
    return Fail(options.json, kExitLinkFailure, OpenFailureText(upload.open_failure, port));
  }

  RunOutcome outcome = upload.outcome;
  // The upload happened whatever became of its log: the result stands, with a warning.
  if (const std::string lost = trace != nullptr ? trace->Close() : ""; !lost.empty()) {
    outcome.warning = "the trace " + Quoted(options.trace) + " is lost: " + lost;
    SayOnStderr("warning: " + outcome.warning);
  }
  const std::string error = OutcomeError(outcome);
  if (!error.empty()) {
    SayOnStderr(error);
  }
  return Answer(OutcomeExitCode(outcome), options.json ? OutcomeJson(outcome) : OutcomeText(outcome));
}

// Several ports, --all or --repeat print a result per port and upload; a single port keeps the
// output that scripts of one device know.
bool SeveralUploads(const FlashOptions& options) { return options.all || options.repeat || options.ports.size() != 1; }

int Upload(const FlashOptions& options) {
  InstallInterruptMessages(options.json, SeveralUploads(options) ? kEveryPortReleasedMessage : kInterruptedMessage);
  // The ports first: a command line that names one port twice is refused before anything is read.
  const PortChoice chosen = ChoosePorts(options.ports, options.all, options.repeat);
  if (!chosen.error.empty()) {
    return Fail(options.json, chosen.exit_code, chosen.error);
  }
  const LoadResult loaded = LoadFirmwareFile(PathFromUtf8(options.file), {options.format, options.fill});
  if (const auto* error = std::get_if<LoadError>(&loaded)) {
    return Fail(options.json, kExitNoInput, error->message);
  }
  const FirmwareImage& image = std::get<FirmwareImage>(loaded);
  // No device would ever be announced an image of nothing.
  if (image.size() == 0) {
    return Fail(options.json, kExitNoInput,
                "cannot upload " + Quoted(options.file) +
                    (image.format == ImageFormat::Raw ? ": the file is empty" : ": its records hold no data"));
  }
  // What was built is said before it is sent; with --json the result's members say it.
  if (const std::string summary = ImageSummary(image);
      !summary.empty() && !options.json && !WriteToStdout(summary + "\n")) {
    return kExitOutputFailure;
  }
  if (Interrupted()) {
    return Fail(options.json, kExitInterrupted, kInterruptedBeforeOpenMessage);
  }
  if (!SeveralUploads(options)) {
    return UploadOnce(options, image, chosen.ports.front());
  }
  std::vector<std::string> ports = chosen.ports;
  if (options.all && options.ports.empty()) {
    for (const PortInfo& port : ProbedPorts()) {
      ports.push_back(port.name);
    }
  }
  if (ports.empty()) {
    return Fail(options.json, kExitLinkFailure, kNoPortMessage);
  }
  if (ports.size() > kMostPorts) {
    SayOnStderr(std::to_string(ports.size()) + " ports found; the first " + std::to_string(kMostPorts) +
                " are flashed, one run each");
    ports.resize(kMostPorts);
  }
  return RunProductionLine({options.repeat, options.json, options.pace}, image, ports);
}

int Main(const std::vector<std::string>& arguments) {
  const ParsedOptions parsed = ParseFlashOptions(arguments);
  if (!parsed.options) {
    SayOnStderr(parsed.error + " (try --help)");
    return parsed.json ? Answer(kExitUsage, ErrorJson(kExitUsage, parsed.error)) : kExitUsage;
  }
  switch (parsed.options->mode) {
    case FlashOptions::Mode::Help:
      return Answer(kExitPassed, UsageText());
    case FlashOptions::Mode::Version:
      return Answer(kExitPassed, std::string("kerno-flash ") + kerno::kVersion + "\n");
    case FlashOptions::Mode::List:
      return ListPorts(parsed.options->json);
    case FlashOptions::Mode::Upload:
      break;
  }
  return Upload(*parsed.options);
}

}  // namespace
}  // namespace kerno::cli

#ifdef _WIN32
// The arguments as UTF-16, so that a file name outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t** argv) {
  kerno::cli::PrepareConsole();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    arguments.push_back(kerno::win32::Utf8FromUtf16(argv[i]));
  }
  return kerno::cli::Main(arguments);
}
#else
int main(int argc, char** argv) {
  kerno::posix::OpenMissingStandardDescriptors();
  // A reader that went away is an output error like any other, not a silent end.
  ::signal(SIGPIPE, SIG_IGN);
  return kerno::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
