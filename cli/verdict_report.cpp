#include "verdict_report.hpp"

#include <cstdio>

#include "image/crc32.hpp"
#include "serial/link_status.hpp"

namespace kerno::cli {
namespace {

std::string FailureReason(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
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

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

std::string OutcomeJson(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  const char* failed = FailedCheckName(v.failed);
  return std::string("{\"sent\":") + std::to_string(v.sent) +
         ",\"reported_length\":" + std::to_string(v.reported_length) + ",\"reported_crc\":\"" +
         CrcDisplayForm(v.reported_crc) + "\",\"file_crc\":\"" + CrcDisplayForm(outcome.file_crc) +
         "\",\"pauses\":" + std::to_string(v.pauses) + ",\"port_error\":\"" + LinkStatusName(outcome.port_error) +
         "\",\"failed_check\":" + (failed != nullptr ? std::string("\"") + failed + "\"" : std::string("null")) +
         ",\"passed\":" + (v.passed() ? "true" : "false") + ",\"stream_seconds\":" + Seconds(outcome.stream_seconds) + "}\n";
}

std::string OutcomeText(const RunOutcome& outcome) {
  const Verdict& v = outcome.verdict;
  std::string text = v.passed() ? "PASSED\n" : "FAILED: " + FailureReason(outcome) + "\n";
  text += "  sent:   " + std::to_string(v.sent) + " bytes, CRC-32 " + CrcDisplayForm(outcome.file_crc) + "\n";
  text += "  device: " + std::to_string(v.reported_length) + " bytes, CRC-32 " + CrcDisplayForm(v.reported_crc) +
          "\n";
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
    default:
      return std::string("link status ") + LinkStatusName(port_error);
  }
}

}  // namespace kerno::cli
