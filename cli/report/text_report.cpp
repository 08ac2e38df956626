#include "cli/report/text_report.hpp"

#include <algorithm>
#include <cstdio>

#include "cli/report/console_output.hpp"
#include "cli/outcome/exit_codes.hpp"
#include "cli/report/messages.hpp"
#include "cli/report/rate_text.hpp"
#include "image/crc32.hpp"

namespace kerno::cli {
namespace {

// A run that a link failure or a stop ended is headed by that cause, not by the checks it
// could not complete.
std::string FailureReason(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  if (outcome.interrupted) {
    return DescribeLinkFailure(errClosing);
  }
  if (!outcome.End().LinkHeld()) {
    return LinkFailureReason(outcome);
  }
  switch (v.failed) {
    case FailedCheck::Pause:
      return "the device never paused the stream, so its report cannot be trusted";
    case FailedCheck::Length:
      return "the device received " + std::to_string(v.reported_length) + " bytes, " + std::to_string(v.sent) +
             " were sent";
    case FailedCheck::Crc:
      return "the device's CRC-32 " + CrcDisplayForm(v.reported_crc) + " differs from the file's " +
             CrcDisplayForm(outcome.file_crc);
    case FailedCheck::None:
      break;
  }
  return "";
}

// Built by appending: a literal prepended to a temporary trips a false overlap warning of GCC 12.
std::string Failed(const std::string& reason) {
  std::string headline = "FAILED: ";
  return headline + reason;
}

std::string OutcomeHeadline(const RunOutcome& outcome) {
  return OutcomeExitCode(outcome) == kExitPassed ? "PASSED" : Failed(FailureReason(outcome));
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

std::string Row(const std::string& port, std::size_t port_width, const std::string& device, const std::string& sent,
                const std::string& length, const std::string& crc, const std::string& pauses,
                const std::string& result) {
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%8s  %8s  %-9s  %6s  ", sent.c_str(), length.c_str(), crc.c_str(),
                pauses.c_str());
  return Padded(port, port_width) + "  " + (device.empty() ? "" : device + "  ") + numbers + result + "\n";
}

}  // namespace

// The file's CRC stands next to the file's size: after a partial send it is not the CRC of
// what was sent.
std::string OutcomeText(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  std::string text = OutcomeHeadline(outcome) + "\n";
  text += "  file:   " + std::to_string(outcome.file_size) + " bytes, CRC-32 " + CrcDisplayForm(outcome.file_crc) +
          "\n";
  text += "  sent:   " + std::to_string(v.sent) + " bytes\n";
  text += v.reported ? "  device: " + std::to_string(v.reported_length) + " bytes, CRC-32 " +
                           CrcDisplayForm(v.reported_crc) + "\n"
                     : std::string("  device: did not report\n");
  text += "  pauses: " + std::to_string(v.pauses) + "\n";
  if (const double rate = BytesPerSecond(outcome); rate > 0) {
    text += "  rate:   " + RateText(v.sent, outcome.stream_seconds) + "\n";
  }
  return text;
}

std::string Headline(const PortUpload& upload) {
  return upload.opened() ? OutcomeHeadline(upload.outcome) : Failed(OpenFailureText(upload.open_failure));
}

// Built by appending: a literal prepended to a temporary trips a false overlap warning of GCC 12.
std::string DeviceLabel(unsigned device) {
  std::string label = "#";
  label += std::to_string(device);
  return label;
}

std::string TableHeader(std::size_t port_width, bool numbered) {
  return Row("port", port_width, numbered ? "device" : "", "sent", "length", "CRC-32", "pauses", "result");
}

std::string TableRow(const PortUpload& upload, std::size_t port_width, unsigned device) {
  const std::string number = device == 0 ? "" : Padded(DeviceLabel(device), 6);
  if (!upload.opened()) {
    return Row(upload.port, port_width, number, "-", "-", "-", "-", Headline(upload));
  }
  const Verdict& v = upload.outcome.verdict;
  return Row(upload.port, port_width, number, std::to_string(v.sent),
             v.reported ? std::to_string(v.reported_length) : "-", v.reported ? CrcDisplayForm(v.reported_crc) : "-",
             std::to_string(v.pauses), Headline(upload));
}

std::string TallyText(const Tally& tally) {
  return "passed " + std::to_string(tally.passed) + ", failed " + std::to_string(tally.failed) + ", link failures " +
         std::to_string(tally.link_failures);
}

std::string PortListText(const std::vector<PortInfo>& ports) {
  std::size_t width = 0;
  for (const auto& port : ports) {
    width = std::max(width, Printable(port.name).size());
  }
  std::string text;
  for (const auto& port : ports) {
    // A USB adapter's strings are whatever its maker burnt in, escape bytes included.
    const std::string name = Printable(port.name);
    text += name;
    if (!port.description.empty()) {
      text += std::string(width - name.size() + 2, ' ') + Printable(port.description);
    }
    text += "\n";
  }
  return text;
}

}  // namespace kerno::cli
