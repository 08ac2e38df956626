/*
 * Formats runs with several ports, or device after device: the summary table, one JSON line per
 * upload, and the running tally. Row lays out strings that are already formatted, so an unopened
 * port or a silent device shows "-" in its number columns. Results of opened ports use the
 * single-port outcome formatting.
 */
#include "port_report.hpp"

#include <cstdio>

#include "exit_codes.hpp"
#include "image/crc32.hpp"
#include "json_text.hpp"

namespace kerno::cli {
namespace {

std::string OpenFailureText(const PortUpload& upload) { return "cannot open the port: " + upload.open_failure.text; }

// Pads on the right and never truncates, so a longer text pushes the columns after it.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

std::string Row(const std::string& port, std::size_t port_width, const std::string& device, const std::string& sent,
                const std::string& length, const std::string& crc, const std::string& pauses,
                const std::string& result) {
  // Sent and length are right-aligned in 8 columns, CRC-32 left-aligned in 9 and pauses
  // right-aligned in 6, each followed by two spaces. An empty device string drops that column and
  // its gap.
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, "%8s  %8s  %-9s  %6s  ", sent.c_str(), length.c_str(), crc.c_str(),
                pauses.c_str());
  return Padded(port, port_width) + "  " + (device.empty() ? "" : device + "  ") + numbers + result + "\n";
}

}  // namespace

void Tally::Count(const PortUpload& upload) {
  // Any code other than 0 and 1 counts as a link failure, including the 2 of a port that was not
  // opened.
  if (upload.opened() && upload.outcome.interrupted) {
    return;
  }
  switch (upload.exit_code()) {
    case kExitPassed:
      ++passed;
      break;
    case kExitVerdictFailed:
      ++failed;
      break;
    default:
      ++link_failures;
  }
}

// Built by appending: a literal prepended to a temporary trips a false overlap warning of GCC 12.
std::string DeviceLabel(unsigned device) {
  std::string label = "#";
  label += std::to_string(device);
  return label;
}

std::string UploadHeadline(const PortUpload& upload) {
  if (upload.opened()) {
    return OutcomeHeadline(upload.outcome);
  }
  std::string headline = "FAILED: ";
  return headline + OpenFailureText(upload);
}

std::string TableHeader(std::size_t port_width, bool numbered) {
  return Row("port", port_width, numbered ? "device" : "", "sent", "length", "CRC-32", "pauses", "result");
}

std::string TableRow(const PortUpload& upload, std::size_t port_width, unsigned device) {
  // Padded to 6, the width of the header's "device", so "#3" gets four spaces; 0 leaves the column
  // out.
  const std::string number = device == 0 ? "" : Padded(DeviceLabel(device), 6);
  if (!upload.opened()) {
    return Row(upload.port, port_width, number, "-", "-", "-", "-", UploadHeadline(upload));
  }
  const Verdict& v = upload.outcome.verdict;
  return Row(upload.port, port_width, number, std::to_string(v.sent), v.reported ? std::to_string(v.reported_length) : "-",
             v.reported ? CrcDisplayForm(v.reported_crc) : "-", std::to_string(v.pauses), UploadHeadline(upload));
}

std::string PortJson(const PortUpload& upload, unsigned device, const Tally& tally) {
  std::string json = "{\"port\":";
  json += JsonString(upload.port);
  // The tally is the caller's, so it holds whatever was counted before this line.
  if (device != 0) {
    json += ",\"device\":" + std::to_string(device);
    json += ",\"tally\":{\"passed\":" + std::to_string(tally.passed) + ",\"failed\":" + std::to_string(tally.failed) +
            ",\"link_failures\":" + std::to_string(tally.link_failures) + "}";
  }
  json += ',';
  // A port that was not opened ends with exit code 2 and its open failure as the error.
  json += upload.opened() ? OutcomeMembers(upload.outcome) : ExitMembers(kExitLinkFailure, OpenFailureText(upload));
  return json + "}\n";
}

std::string TallyText(const Tally& tally) {
  return "passed " + std::to_string(tally.passed) + ", failed " + std::to_string(tally.failed) + ", link failures " +
         std::to_string(tally.link_failures);
}

}  // namespace kerno::cli
