#pragma once

namespace kerno::cli {

// What a script sees of an upload; the values follow the BSD sysexits convention where one fits.
enum ExitCode : int {
  kExitPassed = 0,
  kExitVerdictFailed = 1,
  kExitLinkFailure = 2,  // also a port that cannot be opened
  kExitUsage = 64,
  kExitNoInput = 66,       // the file cannot be loaded, is empty or is too large
  kExitCannotCreate = 73,  // the trace file cannot be created
  kExitOutputFailure = 74,
  kExitInterrupted = 130,
};

// The meaning of a code in the words of the README's table; JSON output carries it.
constexpr const char* ExitCodeMeaning(int code) {
  switch (code) {
    case kExitPassed:
      return "the upload passed";
    case kExitVerdictFailed:
      return "the device's report does not match what was sent";
    case kExitLinkFailure:
      return "link failure, or the port cannot be opened";
    case kExitUsage:
      return "usage error";
    case kExitNoInput:
      return "the file cannot be loaded, is empty, or is 16 MiB or larger";
    case kExitCannotCreate:
      return "the trace file cannot be created";
    case kExitOutputFailure:
      return "the result cannot be written to stdout";
    case kExitInterrupted:
      return "interrupted (Ctrl-C, SIGTERM, SIGHUP or SIGQUIT): the run is stopped and the port released";
    default:
      return "";
  }
}

}  // namespace kerno::cli
