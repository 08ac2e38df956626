/*
 * Builds the uploader's JSON results as one-line objects by joining text. Each public function
 * puts together a members string from the helpers below, and Object wraps it in braces and a line
 * end. OutcomeMembers gathers the verdict, image, link and timing members and always ends with
 * ExitMembers, so "error", "exit_code" and "meaning" close every outcome object. PortJson reuses
 * OutcomeMembers for an opened port, or ExitMembers alone for a port that could not be opened.
 * Text values go through JsonString; numbers are written directly as digits.
 */
#include "cli/report/json_report.hpp"

#include <cstdio>

#include "cli/outcome/exit_codes.hpp"
#include "cli/report/json_text.hpp"
#include "cli/report/messages.hpp"
#include "image/crc32.hpp"

namespace kerno::cli {
namespace {

// An empty field becomes null rather than "", so a script can tell a missing value from a value.
std::string JsonStringOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::string Seconds(double seconds) {
  char text[32];
  // Three decimals: 2.5 seconds is written 2.500.
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

// Whole bytes a second, or null when nothing was streamed.
std::string Rate(const RunOutcome& outcome) {
  const double rate = BytesPerSecond(outcome);
  // Adding 0.5 before truncating rounds to the nearest byte: 10400.6 becomes 10401. A rate of 0 or
  // less gives null.
  return rate > 0 ? std::to_string(static_cast<std::uint64_t>(rate + 0.5)) : std::string("null");
}

// What the system said of the call that failed the link: its code and words, null when none failed.
std::string SystemErrorJson(const SystemError& error) {
  if (!error.known()) {
    return "null";
  }
  std::string json = "{\"code\":";
  json += std::to_string(error.code);
  json += ",\"text\":" + JsonString(error.text);
  return json + "}";
}

// How the image came from the file; a raw image has no address of its own.
std::string ImageMembers(const RunOutcome& outcome) {
  std::string members = ",\"format\":";
  members += JsonString(FormatKey(outcome.format));
  members += ",\"base_address\":";
  // Written in decimal by std::to_string, since JSON has no hex numbers: 0x08000000 appears as
  // 134217728.
  members += outcome.format == ImageFormat::Raw ? std::string("null") : std::to_string(outcome.base_address);
  members += ",\"filled\":" + std::to_string(outcome.filled);
  return members;
}

// Built by appending: a literal prepended to a temporary trips a false overlap warning of GCC 12.
std::string ExitMembers(int exit_code, const std::string& error) {
  std::string members = "\"error\":";
  members += error.empty() ? std::string("null") : JsonString(error);
  members += ",\"exit_code\":" + std::to_string(exit_code);
  members += ",\"meaning\":" + JsonString(ExitCodeMeaning(exit_code));
  return members;
}

std::string OutcomeMembers(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  // Without a report the device checked nothing: the link or a stop ended the run.
  const char* failed = v.reported ? FailedCheckName(v.failed) : nullptr;
  // The lambda ties reported_length and reported_crc to the same flag, so both are null together
  // when the device did not report.
  const auto reported = [&](const std::string& value) { return v.reported ? value : std::string("null"); };
  return std::string("\"sent\":") + std::to_string(v.sent) +
         ",\"reported_length\":" + reported(std::to_string(v.reported_length)) +
         ",\"reported_crc\":" + reported(JsonString(CrcDisplayForm(v.reported_crc))) +
         ",\"file_crc\":" + JsonString(CrcDisplayForm(outcome.file_crc)) + ImageMembers(outcome) +
         ",\"pauses\":" + std::to_string(v.pauses) +
         ",\"port_error\":" + JsonString(LinkStatusName(outcome.link.status)) +
         ",\"system_error\":" + SystemErrorJson(outcome.link.system) +
         ",\"failed_check\":" + (failed != nullptr ? JsonString(failed) : std::string("null")) +
         ",\"passed\":" + (OutcomeExitCode(outcome) == kExitPassed ? "true" : "false") +
         ",\"stream_seconds\":" + Seconds(outcome.stream_seconds) + ",\"bytes_per_second\":" + Rate(outcome) +
         (outcome.warning.empty() ? "" : ",\"warning\":" + JsonString(outcome.warning)) + "," +
         ExitMembers(OutcomeExitCode(outcome), OutcomeError(outcome));
}

std::string Object(const std::string& members) {
  std::string json = "{";
  json += members;
  // The trailing line end makes each result one line. JsonString escapes line ends inside values,
  // so none can split the object.
  return json + "}\n";
}

}  // namespace

std::string OutcomeJson(const RunOutcome& outcome) { return Object(OutcomeMembers(outcome)); }

std::string PortJson(const PortUpload& upload, unsigned device, const Tally& tally) {
  std::string members = "\"port\":";
  members += JsonString(upload.port);
  // A device number of 0 means devices are not counted, so "device" and "tally" are left out.
  if (device != 0) {
    members += ",\"device\":" + std::to_string(device);
    members += ",\"tally\":{\"passed\":" + std::to_string(tally.passed) +
               ",\"failed\":" + std::to_string(tally.failed) +
               ",\"link_failures\":" + std::to_string(tally.link_failures) + "}";
  }
  members += ',';
  // A port that never opened has no outcome, so it gets only the exit members for a link failure.
  // OpenFailureText is called without the port's name and says "the port", because "port" already
  // names it.
  members += upload.opened() ? OutcomeMembers(upload.outcome)
                             : ExitMembers(kExitLinkFailure, OpenFailureText(upload.open_failure));
  return Object(members);
}

std::string ErrorJson(int exit_code, const std::string& error) { return Object(ExitMembers(exit_code, error)); }

std::string PortListJson(const std::vector<PortInfo>& ports) {
  std::string json = "[";
  for (const auto& port : ports) {
    // A comma goes before every object but the first: until the first object is appended, json is
    // just "[" and its size is 1.
    json += std::string(json.size() > 1 ? "," : "") + "{\"name\":" + JsonString(port.name) +
            ",\"description\":" + JsonString(port.description) + ",\"driver\":" + JsonStringOrNull(port.driver) +
            ",\"manufacturer\":" + JsonStringOrNull(port.manufacturer) +
            ",\"product\":" + JsonStringOrNull(port.product) +
            ",\"serial_number\":" + JsonStringOrNull(port.serial_number) + ",\"vid\":" + JsonStringOrNull(port.vid) +
            ",\"pid\":" + JsonStringOrNull(port.pid) + ",\"by_id\":" + JsonStringOrNull(port.stable_name) +
            ",\"latency_timer_ms\":" + (port.latency_timer.empty() ? "null" : port.latency_timer) + "}";
  }
  return json + "]\n";
}

}  // namespace kerno::cli
