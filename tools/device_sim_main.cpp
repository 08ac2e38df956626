// kerno-device-sim: a device that takes firmware uploads, on a pseudo-terminal, for trying the
// uploader and the window without hardware and for scripts that test them.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/device_sim_options.hpp"
#include "tools/host_release_watch.hpp"
#include "image/crc32.hpp"
#include "kerno_version.hpp"
#include "platform/posix_standard_descriptors.hpp"
#include "tools/simulated_device.hpp"

namespace kerno::sim {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitNoTerminal = 1;
constexpr int kExitUsage = 64;

// How often the log is looked at; a signal ends the wait at once.
constexpr std::chrono::milliseconds kLogPeriod{50};
// A host that keeps the port after its upload is not waited for beyond this.
constexpr std::chrono::seconds kLongestRelease{10};

// The signals that stop the program, blocked in every thread and taken by WaitForSignal.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

bool WaitForSignal(const sigset_t& signals, std::chrono::milliseconds limit) {
  const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(limit).count())};
  return ::sigtimedwait(&signals, nullptr, &wait) > 0;
}

void PrintUpload(const DeviceLog& log) {
  const auto received = static_cast<std::uint32_t>(log.image.size());
  std::fprintf(stderr, "kerno-device-sim: upload %u: announced %u bytes, received %u, CRC-32 %s\n",
               static_cast<unsigned>(log.uploads_completed), static_cast<unsigned>(log.announced_size),
               static_cast<unsigned>(received), CrcDisplayForm(CalcCRC32(log.image.data(), received)).c_str());
}

void PrintAbandoned(const DeviceLog& log, std::chrono::milliseconds silence) {
  std::fprintf(stderr,
               "kerno-device-sim: abandoned an upload after %.1f s without a byte: announced %u bytes, "
               "received %u\n",
               std::chrono::duration<double>(silence).count(), static_cast<unsigned>(log.announced_size),
               static_cast<unsigned>(log.image.size()));
}

void PrintHangUp(const DeviceLog& log, const DeviceBehaviour& behaviour) {
  // A device done with its uploads drops the line at the next frame, not inside an image.
  if (behaviour.uploads && log.uploads_completed >= *behaviour.uploads) {
    std::fprintf(stderr, "kerno-device-sim: hung up when upload %u was announced, after serving %u\n",
                 static_cast<unsigned>(log.uploads_completed + 1), static_cast<unsigned>(log.uploads_completed));
  } else {
    std::fprintf(stderr, "kerno-device-sim: hung up after %u image bytes\n", static_cast<unsigned>(log.image.size()));
  }
}

int Serve(const SimOptions& options) {
  const sigset_t signals = StopSignals();
  // Blocked before the device's thread starts, so that it inherits the mask and only the wait
  // below ever takes these signals.
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SimulatedDevice device(options.behaviour);
  try {
    if (options.tty) {
      device.StartOn(*options.tty);
    } else {
      device.Start(true);
    }
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "kerno-device-sim: %s\n", error.what());
    return kExitNoTerminal;
  }
  std::optional<HostReleaseWatch> release_watch;
  if (options.once) {
    release_watch.emplace(device.PortName());
  }
  std::printf("%s\n", device.PortName().c_str());
  std::fflush(stdout);

  std::uint32_t uploads_shown = 0;
  std::uint32_t abandoned_shown = 0;
  std::optional<std::chrono::steady_clock::time_point> release_deadline;
  while (!WaitForSignal(signals, kLogPeriod)) {
    const DeviceLog log = device.Log();
    if (log.uploads_completed != uploads_shown) {
      uploads_shown = log.uploads_completed;
      PrintUpload(log);
      if (options.once && !release_deadline) {
        release_deadline = std::chrono::steady_clock::now() + kLongestRelease;
      }
    }
    if (log.uploads_abandoned != abandoned_shown) {
      abandoned_shown = log.uploads_abandoned;
      PrintAbandoned(log, options.behaviour.abandon_after);
    }
    if (log.hung_up) {
      PrintHangUp(log, options.behaviour);
      break;
    }
    if (log.line_lost) {
      std::fprintf(stderr, "kerno-device-sim: the line hung up after %u image bytes\n",
                   static_cast<unsigned>(log.image.size()));
      break;
    }
    if (release_deadline && (release_watch->Released() || std::chrono::steady_clock::now() >= *release_deadline)) {
      break;
    }
  }
  device.Stop();
  return kExitDone;
}

}  // namespace
}  // namespace kerno::sim

int main(int argc, char** argv) {
  using namespace kerno::sim;
  kerno::posix::OpenMissingStandardDescriptors();
  const ParsedSimOptions parsed = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "kerno-device-sim: %s (try --help)\n", parsed.error.c_str());
    return kExitUsage;
  }
  if (parsed.options->help) {
    std::fputs(kSimUsage, stdout);
    return kExitDone;
  }
  if (parsed.options->version) {
    std::printf("kerno-device-sim %s\n", kerno::kVersion);
    return kExitDone;
  }
  return Serve(*parsed.options);
}
