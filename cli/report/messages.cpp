/*
 * Composes the one-line notices and failure messages the uploader prints. Port names pass through
 * Quoted, so control characters in them cannot break the line. OutcomeError and LinkFailureReason
 * both read outcome.End() and return empty while the link held. OutcomeError puts the status name
 * in front of the reason that LinkFailureReason builds from DescribeLinkFailure, the system's
 * error text, and whether the device had confirmed the image.
 */
#include "cli/report/messages.hpp"

#include "cli/report/console_output.hpp"
#include "image/crc32.hpp"

namespace kerno::cli {

std::string WaitingForDevice(const std::string& port, const FirmwareImage* image) {
  std::string notice = "waiting for the device";
  if (!port.empty()) {
    notice += " on " + Quoted(port);
  }
  notice += " to answer";
  if (image != nullptr) {
    // The image's name is added as it stands, not quoted.
    notice += " (" + image->name + ", " + std::to_string(image->size()) + " bytes, CRC-32 " +
              CrcDisplayForm(image->crc) + ")";
  }
  return notice + "; Ctrl-C stops";
}

std::string OpenFailureText(const PortOpenFailure& failure, const std::string& port) {
  return "cannot open " + (port.empty() ? std::string("the port") : Quoted(port)) + ": " + failure.text;
}

std::string WaitingForPort(const std::string& why) {
  std::string notice = "waiting for the port to come back";
  return why.empty() ? notice : notice + " (" + why + ")";
}

std::string OutcomeError(const RunOutcome& outcome) {
  if (outcome.interrupted) {
    // Checked before the link because a stop also marks the link errClosing
    // (ConsoleFrontEnd::ProcessMessages). Without this order, a stop would read as a link failure.
    return kInterruptedMessage;
  }
  if (!outcome.End().LinkHeld()) {
    // Reads "link failure (STATUS): " followed by the reason, for example "…: the device stopped
    // answering after the image was sent".
    return "link failure (" + std::string(LinkStatusName(outcome.link.status)) + "): " + LinkFailureReason(outcome);
  }
  return "";
}

std::string LinkFailureReason(const RunOutcome& outcome) {
  const RunEnd end = outcome.End();
  if (end.LinkHeld()) {
    return "";
  }
  std::string reason = DescribeLinkFailure(end.link.status);
  if (end.link.system.known()) {
    reason += " (" + SystemErrorText(end.link.system) + ")";
  }
  if (end.DeviceConfirmed()) {
    reason += "; the device had confirmed the image before the port failed";
  }
  return reason;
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
      // A status with no wording of its own falls back to its name, so a failed link always gets a
      // non-empty description.
      return std::string("link status ") + LinkStatusName(port_error);
  }
}

}  // namespace kerno::cli
