#pragma once

// The last step of a forked child that becomes one of the programs under test.

#include <unistd.h>

#include <string>
#include <vector>

namespace kerno::testing {

// Runs `arguments[0]` with the arguments in place of this process; exit code 127 when it cannot.
[[noreturn]] inline void ExecProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& a : arguments) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace kerno::testing
