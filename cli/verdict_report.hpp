#pragma once

#include <cstdint>
#include <string>

#include "protocol/verdict.hpp"
#include "serial/link_status.hpp"

namespace kerno::cli {

// Everything a run's outcome is printed from.
struct RunOutcome {
  Verdict verdict;
  std::uint32_t file_size = 0;
  std::uint32_t file_crc = 0;
  LinkStatus port_error = errNone;
  bool interrupted = false;   // a signal stopped the run
  double stream_seconds = 0;  // the host's streaming time: from the handshake XON to the last write
  std::string warning;        // what went wrong beside the upload (a lost trace); empty for nothing
};

// The exit code: interrupted, else a link failure, else the verdict.
int OutcomeExitCode(const RunOutcome& outcome);

// The one-line message for stderr when the run did not end with a verdict of its own (a link
// failure or an interruption); empty otherwise.
std::string OutcomeError(const RunOutcome& outcome);

// One JSON object on one line: sent, reported_length, reported_crc (both null when the device
// did not report), file_crc, pauses, port_error, failed_check (null when every check passed or
// the device did not report), passed (true exactly when the exit code is 0), stream_seconds,
// warning (only when there is one), then error, exit_code and meaning.
std::string OutcomeJson(const RunOutcome& outcome);

// The members of that object, without braces, for objects that carry more.
std::string OutcomeMembers(const RunOutcome& outcome);

// "PASSED", or "FAILED: " and the reason: the first line of the text.
std::string OutcomeHeadline(const RunOutcome& outcome);

// A few lines for a person: the verdict first, then the file, what was sent, what the device
// reported.
std::string OutcomeText(const RunOutcome& outcome);

// What a link status means for someone at the bench; empty for errNone.
std::string DescribeLinkFailure(LinkStatus port_error);

}  // namespace kerno::cli
