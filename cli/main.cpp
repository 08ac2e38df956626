// kerno-flash: uploads a firmware image from the command line, with the same engine as the window.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "console_front_end.hpp"
#include "exit_codes.hpp"
#include "flash_options.hpp"
#include "image/crc32.hpp"
#include "image/firmware_image.hpp"
#include "interrupt.hpp"
#include "kerno_version.hpp"
#include "port_list_output.hpp"
#include "protocol/firmware_transfer.hpp"
#include "protocol/wire_trace.hpp"
#include "serial/port_discovery.hpp"
#include "verdict_report.hpp"

namespace kerno::cli {
namespace {

// Decides whether stderr gets the waiting line and the progress bar; on POSIX only a result of 1
// counts, on Windows any non-zero one.
bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) == 1;
#endif
}

// Reports a failure on stderr with the program's prefix, and hands back the code for the caller to
// return.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "kerno-flash: %s\n", message.c_str());
  return code;
}

// An empty list still exits with 0, and its note goes to stderr, so a JSON reader of stdout still
// gets [].
int ListPorts(bool json) {
  const std::vector<PortInfo> ports = DiscoverPorts();
  std::fputs((json ? PortListJson(ports) : PortListText(ports)).c_str(), stdout);
  if (ports.empty()) {
    std::fprintf(stderr, "kerno-flash: no port can be opened now\n");
  }
  return kExitPassed;
}

int Upload(const FlashOptions& options) {
  // Installed before the port is opened, so that from then on a first signal only raises the flag
  // the front end polls, and the run can release the port.
  InstallInterruptHandler();
  const LoadResult loaded = LoadFirmwareFile(options.file);
  if (const auto* error = std::get_if<LoadError>(&loaded)) {
    return Fail(kExitNoInput, error->message);
  }
  const FirmwareImage& image = std::get<FirmwareImage>(loaded);

  // The trace file is created before the port is opened, so a bad trace path fails with 73 without
  // touching the device.
  std::unique_ptr<WireTrace> trace;
  if (!options.trace.empty()) {
    std::string why;
    trace = WireTrace::Open(options.trace, /*append=*/false, why);
    if (trace == nullptr) {
      return Fail(kExitCannotCreate, "cannot write the trace to " + options.trace + ": " + why);
    }
  }

  SerialChannel channel;
  if (channel.Open(options.port) != errNone) {
    return Fail(kExitLinkFailure, "cannot open " + options.port + ": " + channel.OpenFailure());
  }

  std::optional<ProgressBar> progress;
  // The waiting line and the progress bar go only to a terminal, which keeps redirected stderr
  // free of redraws.
  if (IsTerminal(stderr)) {
    std::fprintf(stderr, "Waiting for the device on %s to take %s (%u bytes, CRC-32 %s)...\n", options.port.c_str(),
                 image.name.c_str(), static_cast<unsigned>(image.size()), CrcDisplayForm(image.crc).c_str());
    progress.emplace(stderr);
  }
  // The front end polls Interrupted to stop the run; it gets no bar when stderr is not a terminal.
  ConsoleFrontEnd front_end(channel, image.size(), Interrupted, progress ? &*progress : nullptr);
  if (trace != nullptr) {
    trace->Start(options.port, image.size(), image.crc);
    front_end.TraceTo(trace.get());
  }
  const Verdict verdict = SendFirmware(channel, front_end, image.data(), image.size(), image.crc);
  // The outcome, the port's error included, is taken before the port is closed.
  const RunOutcome outcome{verdict, image.crc, channel.Error(), front_end.stream_time().count()};
  channel.Close();
  // Resetting the bar runs its Finish, which ends its line, so the report printed next starts on a
  // fresh one.
  progress.reset();

  const std::string report = options.json ? OutcomeJson(outcome) : OutcomeText(outcome);
  std::fputs(report.c_str(), stdout);
  std::fflush(stdout);

  // The report is printed in every case, and the exit code is then chosen in this order. An
  // interrupted run exits 130 even if the link also failed. Otherwise a port error gives 2, and
  // only then does the verdict choose 0 or 1.
  if (front_end.stopped()) {
    return Fail(kExitInterrupted, "interrupted; the port was released");
  }
  if (outcome.port_error != errNone) {
    return Fail(kExitLinkFailure, "link failure (" + std::string(LinkStatusName(outcome.port_error)) +
                                      "): " + DescribeLinkFailure(outcome.port_error));
  }
  return verdict.passed() ? kExitPassed : kExitVerdictFailed;
}

}  // namespace
}  // namespace kerno::cli

int main(int argc, char** argv) {
  using namespace kerno::cli;
  // argv + 1 skips the program's own name; an unusable line exits with 64.
  const ParsedOptions parsed = ParseFlashOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "kerno-flash: %s (try --help)\n", parsed.error.c_str());
    return kExitUsage;
  }
  // Help, version and list return before anything is loaded or opened; only Upload falls through.
  switch (parsed.options->mode) {
    case FlashOptions::Mode::Help:
      std::fputs(kUsage, stdout);
      return kExitPassed;
    case FlashOptions::Mode::Version:
      std::printf("kerno-flash %s\n", kerno::kVersion);
      return kExitPassed;
    case FlashOptions::Mode::List:
      return ListPorts(parsed.options->json);
    case FlashOptions::Mode::Upload:
      break;
  }
  return Upload(*parsed.options);
}
