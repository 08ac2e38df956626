#pragma once

#include <cstdint>
#include <string>

#include "protocol/front_end.hpp"
#include "serial/link_status.hpp"

namespace kerno::cli {

// Everything a run's outcome is printed from.
struct RunOutcome {
  Verdict verdict;
  std::uint32_t file_crc = 0;
  LinkStatus port_error = errNone;
  double stream_seconds = 0;  // from the handshake XON to the last chunk
};

// One JSON object on one line: sent, reported_length, reported_crc, file_crc, pauses,
// port_error, failed_check, passed, stream_seconds.
std::string OutcomeJson(const RunOutcome& outcome);

// A few lines for a person: the verdict first, then what was sent and what the device reported.
std::string OutcomeText(const RunOutcome& outcome);

// What a link status means for someone at the bench; empty for errNone.
std::string DescribeLinkFailure(LinkStatus port_error);

}  // namespace kerno::cli
