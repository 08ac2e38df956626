/*
 * Derives exit codes, throughput and tallies from upload outcomes: an interrupt outranks a link
 * failure, which outranks the device's verdict.
 */
#include "cli/outcome/upload_result.hpp"

#include "cli/outcome/exit_codes.hpp"

namespace kerno::cli {

int OutcomeExitCode(const RunOutcome& outcome) {
  if (outcome.interrupted) {
    return kExitInterrupted;
  }
  const RunEnd end = outcome.End();
  if (!end.LinkHeld()) {
    return kExitLinkFailure;
  }
  return end.DeviceConfirmed() ? kExitPassed : kExitVerdictFailed;
}

double BytesPerSecond(const RunOutcome& outcome) {
  // E.g. 65536 bytes sent in 2 s give 32768; no bytes or no time gives 0 rather than a division.
  return outcome.verdict.sent == 0 || outcome.stream_seconds <= 0 ? 0 : outcome.verdict.sent / outcome.stream_seconds;
}

bool PortUpload::port_missing() const { return open_failure.cause == OpenFailureCause::Missing; }

int PortUpload::exit_code() const { return opened() ? OutcomeExitCode(outcome) : kExitLinkFailure; }

void Tally::Count(const PortUpload& upload) {
  // Interrupted uploads are skipped; an unopened port's code 2 counts as a link failure.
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

}  // namespace kerno::cli
