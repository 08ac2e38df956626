#include <io.h>
#include <stdlib.h>

#include <atomic>
#include <csignal>

#include "cli/outcome/exit_codes.hpp"
#include "cli/signals/interrupt.hpp"

namespace kerno::cli {
namespace {

// Read by every port's run, each on a thread of its own.
std::atomic<bool> interrupted{false};
// Written before the handler is installed and only read afterwards.
std::string last_words_out;
std::string last_words_err;

// The system runs a console signal's handler on a thread of its own and releases the port of a
// process that ends: the repeat only has to say why the program ends.
extern "C" void OnInterrupt(int signal) {
  std::signal(signal, OnInterrupt);
  if (!interrupted.exchange(true)) {
    return;
  }
  _write(1, last_words_out.data(), static_cast<unsigned>(last_words_out.size()));
  _write(2, last_words_err.data(), static_cast<unsigned>(last_words_err.size()));
  _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandler(const std::string& last_out, const std::string& last_err) {
  last_words_out = last_out;
  last_words_err = last_err;
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  std::signal(SIGBREAK, OnInterrupt);
}

bool Interrupted() { return interrupted; }

void GuardPort(std::size_t, PortHandleType) {}

}  // namespace kerno::cli
