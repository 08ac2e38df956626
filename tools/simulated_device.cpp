#include "tools/simulated_device.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/device_protocol.hpp"
#include "tools/existing_terminal.hpp"
#include "tools/line_pacer.hpp"
#include "tools/pseudo_terminal.hpp"
#include "serial/discovery/simulated_port_registry.hpp"

namespace kerno::sim {
namespace {

using Clock = std::chrono::steady_clock;

// The longest the device sleeps in one poll: it bounds how late Stop() is noticed.
constexpr Clock::duration kLongestPoll = std::chrono::milliseconds(5);

int PollTimeoutMilliseconds(Clock::duration wait) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero()));
  return static_cast<int>(milliseconds.count());
}

}  // namespace

struct SimulatedDevice::Impl {
  explicit Impl(const DeviceBehaviour& behaviour) : behaviour(behaviour), protocol(behaviour, log) {}

  void Serve();
  void Flush(std::vector<std::uint8_t>& outbox) const;
  int Line() const { return terminal ? terminal->master() : existing->fd(); }
  void CloseLine() {
    if (terminal) {
      terminal->Close();
    } else if (existing) {
      existing->Close();
    }
  }

  const DeviceBehaviour behaviour;
  std::string port_name;
  std::optional<PseudoTerminal> terminal;
  std::optional<ExistingTerminal> existing;
  std::unique_ptr<SimulatedPortRegistration> registration;
  std::thread thread;
  std::atomic<bool> stop_requested{false};

  mutable std::mutex log_mutex;
  DeviceLog log;            // read by other threads: guarded by log_mutex
  DeviceProtocol protocol;  // served by the thread alone; it writes `log`, so with log_mutex held
};

void SimulatedDevice::Impl::Serve() {
  const int line = Line();
  LinePacer pacer(behaviour.baud, Clock::now());
  std::vector<std::uint8_t> outbox;
  std::array<std::uint8_t, 4096> buffer{};
  while (!stop_requested) {
    auto now = Clock::now();
    // The device reads whenever the line lets it, in every phase: a host's write never waits
    // on the device for longer than the line rate makes it.
    const std::size_t readable = pacer.Available(now, buffer.size());
    Clock::duration wait = kLongestPoll;
    if (const auto deadline = protocol.Deadline()) {
      wait = std::min(wait, *deadline - now);
    }
    if (readable == 0) {
      wait = std::min(wait, pacer.UntilNextByte());
    }
    pollfd entry{line, static_cast<short>((readable > 0 ? POLLIN : 0) | (outbox.empty() ? 0 : POLLOUT)), 0};
    ::poll(&entry, 1, PollTimeoutMilliseconds(wait));
    now = Clock::now();

    const std::lock_guard lock(log_mutex);
    // Only a terminal of the kernel's hangs up under the device (a pseudo-terminal's slave is held
    // here): every later read and poll would return at once, so serving ends.
    if ((entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      log.line_lost = true;
      CloseLine();
      return;
    }
    if ((entry.revents & POLLIN) != 0) {
      const ssize_t count = ::read(line, buffer.data(), readable);
      if (count > 0) {
        pacer.Took(static_cast<std::size_t>(count));
        protocol.Receive({buffer.data(), static_cast<std::size_t>(count)}, now, outbox);
      }
    }
    protocol.Advance(now, outbox);
    // The log is written before the bytes go out, so a host that reacts to them finds it current.
    Flush(outbox);
    if (protocol.HungUp()) {
      CloseLine();
      // The pseudo-terminal's number may soon belong to someone else: stop listing it.
      registration.reset();
      return;
    }
  }
}

void SimulatedDevice::Impl::Flush(std::vector<std::uint8_t>& outbox) const {
  if (outbox.empty()) {
    return;
  }
  const ssize_t written = ::write(Line(), outbox.data(), outbox.size());
  if (written > 0) {
    outbox.erase(outbox.begin(), outbox.begin() + written);
  }
}

SimulatedDevice::SimulatedDevice(DeviceBehaviour behaviour) : impl_(std::make_unique<Impl>(behaviour)) {}

SimulatedDevice::~SimulatedDevice() { Stop(); }

void SimulatedDevice::Start(bool register_port) {
  if (impl_->terminal || impl_->existing) {
    throw std::logic_error("the simulated device has been started already");
  }
  impl_->terminal.emplace();
  impl_->port_name = impl_->terminal->slave_path();
  if (register_port) {
    impl_->registration = std::make_unique<SimulatedPortRegistration>(impl_->port_name);
  }
  impl_->thread = std::thread(&Impl::Serve, impl_.get());
}

void SimulatedDevice::StartOn(const std::string& path) {
  if (impl_->terminal || impl_->existing) {
    throw std::logic_error("the simulated device has been started already");
  }
  impl_->existing.emplace(path);
  impl_->port_name = path;
  impl_->thread = std::thread(&Impl::Serve, impl_.get());
}

void SimulatedDevice::Stop() {
  if (!impl_->thread.joinable()) {
    return;
  }
  impl_->stop_requested = true;
  impl_->thread.join();
  impl_->CloseLine();
  impl_->registration.reset();
}

const std::string& SimulatedDevice::PortName() const { return impl_->port_name; }

DeviceLog SimulatedDevice::Log() const {
  const std::lock_guard lock(impl_->log_mutex);
  return impl_->log;
}

}  // namespace kerno::sim
