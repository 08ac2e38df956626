#pragma once

#include <string>
#include <vector>

#include "cli/outcome/upload_result.hpp"
#include "serial/discovery/port_discovery.hpp"

namespace kerno::cli {

// The uploader's results for scripts: each a JSON value on one line. Every object that speaks of
// an outcome ends with "error" (the one-line message, or null), "exit_code" and its "meaning".

// One upload on one port: sent, reported_length, reported_crc (both null when the device did not
// report), file_crc, format ("bin", "intel_hex", "s_record"), base_address (null for "bin"),
// filled, pauses, port_error, system_error (the code and text of the system call that failed the
// link, null when none did), failed_check (null when every check passed or the device did not
// report), passed (true exactly when the exit code is 0), stream_seconds, bytes_per_second (null
// when nothing was streamed), warning (only when there is one), then error, exit_code and
// meaning.
std::string OutcomeJson(const RunOutcome& outcome);

// A port of a run with several: "port", then "device" and "tally" (the running counts) when
// `device` is not 0, then the members of the single-port object, or for a port that could not
// be opened "error", "exit_code" and "meaning" alone.
std::string PortJson(const PortUpload& upload, unsigned device, const Tally& tally);

// The whole output of a run that ended before a result existed.
std::string ErrorJson(int exit_code, const std::string& error);

// An array with an object per port: its name, description, driver and the USB fields, null where
// the system shows nothing.
std::string PortListJson(const std::vector<PortInfo>& ports);

}  // namespace kerno::cli
