/*
 * Helpers for console output: terminal detection, escaping of control bytes, the stderr prefix,
 * and writing the result to stdout with failure detection.
 */
#include "cli/report/console_output.hpp"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/outcome/exit_codes.hpp"

namespace kerno::cli {

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) == 1;
#endif
}

std::string Printable(const std::string& text) {
  std::string printable;
  for (const char c : text) {
    // Control bytes and DEL become \xHH, e.g. an escape byte becomes \x1B, so a device string
    // cannot move the cursor; bytes of 0x80 and above pass unchanged.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      printable += escaped;
    } else {
      printable += c;
    }
  }
  return printable;
}

std::string Quoted(const std::string& name) {
  // Appended rather than concatenated: GCC 12 for Windows warns about "'" + std::string.
  std::string quoted = "'";
  quoted += Printable(name);
  quoted += '\'';
  return quoted;
}

std::string StderrLine(const std::string& message) { return "kerno-flash: " + message + "\n"; }

void SayOnStderr(const std::string& message) { std::fputs(StderrLine(message).c_str(), stderr); }

bool WriteToStdout(const std::string& text) {
  // Cleared so that a failure which sets no errno is reported as "write error", not with an older
  // errno.
  errno = 0;
  std::fputs(text.c_str(), stdout);
  // The flush pushes buffered output out now, so a failure to write it is seen here.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    const int error = errno;
    SayOnStderr(std::string("cannot write the result to stdout: ") +
                (error != 0 ? std::strerror(error) : "write error"));
    return false;
  }
  return true;
}

// A failed write replaces the run's exit code with 74.
int Answer(int exit_code, const std::string& text) { return WriteToStdout(text) ? exit_code : kExitOutputFailure; }

}  // namespace kerno::cli
