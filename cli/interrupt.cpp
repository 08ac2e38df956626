/*
 * Turns the first SIGINT or SIGTERM into a polled flag and restores the default action, so a
 * second such signal ends the program.
 */
#include "interrupt.hpp"

#include <csignal>

namespace kerno::cli {
namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int signal) {
  interrupted = 1;
  std::signal(signal, SIG_DFL);
}

}  // namespace

void InstallInterruptHandler() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return interrupted != 0; }

}  // namespace kerno::cli
