#pragma once

namespace kerno::cli {

// What a script sees of an upload; the values follow the BSD sysexits convention where one fits.
enum ExitCode : int {
  kExitPassed = 0,
  kExitVerdictFailed = 1,
  kExitLinkFailure = 2,  // also a port that cannot be opened
  kExitUsage = 64,
  kExitNoInput = 66,     // the file cannot be loaded or is too large
  kExitCannotCreate = 73,  // the trace file cannot be created
  kExitInterrupted = 130,
};

}  // namespace kerno::cli
