#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>

namespace kerno::testing {

// How long the calling thread has waited, ready to run, for a core (0 where the kernel keeps no
// such account). Taken from a measured gap, it leaves the run's own waits: a loaded machine's delay
// in giving the thread a core is none of them.
inline std::chrono::nanoseconds TimeQueuedForACore() {
  std::ifstream schedstat("/proc/thread-self/schedstat");
  std::int64_t on_cpu = 0;
  std::int64_t queued = 0;
  schedstat >> on_cpu >> queued;
  return std::chrono::nanoseconds(schedstat ? queued : 0);
}

}  // namespace kerno::testing
