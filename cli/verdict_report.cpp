/*
 * Turns a run's outcome into its exit code, its one-line error, a JSON object and a text report.
 * OutcomeExitCode ranks a stop above a link failure, and a link failure above the device's
 * verdict. The JSON passed flag, the headline and the error line all follow that same order, so
 * they agree with the exit code. Link failures are phrased through DescribeLinkFailure, with a
 * stop described as errClosing.
 */
#include "verdict_report.hpp"

#include <cstdio>

#include "exit_codes.hpp"
#include "image/crc32.hpp"
#include "json_text.hpp"
#include "serial/link_status.hpp"

namespace kerno::cli {
namespace {

// A run that a link failure or a stop ended is headed by that cause, not by the checks it
// could not complete.
std::string FailureReason(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  // When a stop and a port error are both set, the stop wins, as in OutcomeExitCode; the verdict's
  // checks are not looked at then.
  if (outcome.interrupted || outcome.port_error != errNone) {
    return DescribeLinkFailure(outcome.interrupted ? errClosing : outcome.port_error);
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
  // FailedCheck::None, or any value the switch does not name, gives an empty reason.
  return "";
}

std::string Seconds(double seconds) {
  char text[32];
  // Three decimals, so 1.23456 seconds prints as 1.235.
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

int OutcomeExitCode(const RunOutcome& outcome) {
  // Checked first, so an interrupted run gets kExitInterrupted even when the port also reported an
  // error.
  if (outcome.interrupted) {
    return kExitInterrupted;
  }
  if (outcome.port_error != errNone) {
    return kExitLinkFailure;
  }
  return outcome.verdict.passed() ? kExitPassed : kExitVerdictFailed;
}

std::string OutcomeError(const RunOutcome& outcome) {
  if (outcome.interrupted) {
    return "interrupted; the port was released";
  }
  if (outcome.port_error != errNone) {
    return "link failure (" + std::string(LinkStatusName(outcome.port_error)) +
           "): " + DescribeLinkFailure(outcome.port_error);
  }
  return "";
}

std::string OutcomeMembers(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  // Without a report the device checked nothing: the link or a stop ended the run.
  const char* failed = v.reported ? FailedCheckName(v.failed) : nullptr;
  // Without a device report, the length and CRC members become JSON null rather than values the
  // device never sent.
  const auto reported = [&](const std::string& value) { return v.reported ? value : std::string("null"); };
  // passed follows the exit code, not the verdict alone, so a run ended by a link failure or a
  // stop is never marked passed.
  return std::string("\"sent\":") + std::to_string(v.sent) +
         ",\"reported_length\":" + reported(std::to_string(v.reported_length)) +
         ",\"reported_crc\":" + reported(JsonString(CrcDisplayForm(v.reported_crc))) +
         ",\"file_crc\":" + JsonString(CrcDisplayForm(outcome.file_crc)) + ",\"pauses\":" + std::to_string(v.pauses) +
         ",\"port_error\":" + JsonString(LinkStatusName(outcome.port_error)) +
         ",\"failed_check\":" + (failed != nullptr ? JsonString(failed) : std::string("null")) +
         ",\"passed\":" + (OutcomeExitCode(outcome) == kExitPassed ? "true" : "false") +
         ",\"stream_seconds\":" + Seconds(outcome.stream_seconds) +
         (outcome.warning.empty() ? "" : ",\"warning\":" + JsonString(outcome.warning)) + "," +
         ExitMembers(OutcomeExitCode(outcome), OutcomeError(outcome));
}

// Built by appending: a literal prepended to a temporary trips a false overlap warning of GCC 12.
std::string OutcomeJson(const RunOutcome& outcome) {
  std::string json = "{";
  json += OutcomeMembers(outcome);
  return json + "}\n";
}

std::string OutcomeHeadline(const RunOutcome& outcome) {
  // Example: a run stopped by Ctrl-C reads "FAILED: the upload was interrupted".
  if (OutcomeExitCode(outcome) == kExitPassed) {
    return "PASSED";
  }
  std::string headline = "FAILED: ";
  return headline + FailureReason(outcome);
}

// The file's CRC stands next to the file's size: after a partial send it is not the CRC of
// what was sent.
std::string OutcomeText(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  std::string text = OutcomeHeadline(outcome) + "\n";
  text += "  file:   " + std::to_string(outcome.file_size) + " bytes, CRC-32 " + CrcDisplayForm(outcome.file_crc) + "\n";
  text += "  sent:   " + std::to_string(v.sent) + " bytes\n";
  // A device that never reported gets its own line instead of zero length and CRC.
  text += v.reported ? "  device: " + std::to_string(v.reported_length) + " bytes, CRC-32 " +
                           CrcDisplayForm(v.reported_crc) + "\n"
                     : std::string("  device: did not report\n");
  text += "  pauses: " + std::to_string(v.pauses) + "\n";
  return text;
}

std::string DescribeLinkFailure(LinkStatus port_error) {
  switch (port_error) {
    case errNone:
      return "";
    case errOpen:
      return "the port cannot be opened";
    case errStatus:
      return "the port's status cannot be read: the device was disconnected or hung up";
    case errWrite:
      return "a write to the port failed: the device was disconnected or stopped taking data";
    case errRead:
      return "a read from the port failed: the device was disconnected or stopped sending";
    case errNoData:
      return "the device stopped answering after the image was sent";
    case errClosing:
      return "the upload was interrupted";
    case errIncomplete:
      return "the upload stopped before the whole image was sent";
    // Any other status is only named through LinkStatusName, not described.
    default:
      return std::string("link status ") + LinkStatusName(port_error);
  }
}

}  // namespace kerno::cli
