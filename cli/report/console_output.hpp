#pragma once

#include <cstdio>
#include <string>

namespace kerno::cli {

bool IsTerminal(std::FILE* stream);

// Text from the system or the user with its control characters escaped (\x1B), so that it
// stays on its line and cannot ring, move the cursor or recolour a terminal.
std::string Printable(const std::string& text);

// A name as messages show it: quoted, so that stray spaces show, with control characters escaped
// so that the message stays on one line.
std::string Quoted(const std::string& name);

// "kerno-flash: MESSAGE" and a line end: how the program's every line on stderr reads.
std::string StderrLine(const std::string& message);

// That line, written to stderr.
void SayOnStderr(const std::string& message);

// Writes `text` to stdout and flushes it. False, after a line on stderr, when it did not arrive:
// a result that is lost to whoever runs the program decides the exit code (kExitOutputFailure).
bool WriteToStdout(const std::string& text);

// Writes what the program answers and returns `exit_code`, or kExitOutputFailure when the
// answer could not be written.
int Answer(int exit_code, const std::string& text);

}  // namespace kerno::cli
