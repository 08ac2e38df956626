#include <io.h>
#include <stdlib.h>

#include <csignal>

#include "exit_codes.hpp"
#include "interrupt.hpp"

namespace kerno::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;
// Written before the handler is installed and only read afterwards.
std::string last_words_out;
std::string last_words_err;

// The system runs a console signal's handler on a thread of its own and releases the port of a
// process that ends: the repeat only has to say why the program ends.
extern "C" void OnInterrupt(int signal) {
  std::signal(signal, OnInterrupt);
  if (interrupted == 0) {
    interrupted = 1;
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

bool Interrupted() { return interrupted != 0; }

void GuardPort(PortHandleType) {}

}  // namespace kerno::cli
