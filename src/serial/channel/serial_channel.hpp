#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serial/channel/byte_channel.hpp"
#include "serial/open/port_open_failure.hpp"
#include "serial/channel/refused_setting.hpp"
#ifndef _WIN32
#include "serial/channel/posix_driver_settings.hpp"
#endif

namespace kerno {

// The platform handle of an open port: a file descriptor on POSIX, a HANDLE on Windows.
using PortHandleType = std::intptr_t;
inline constexpr PortHandleType kNoPort = -1;

// The only path to the device: a serial port that this object owns. The port is released once,
// by Close or when the channel goes out of scope, whichever comes first.
class SerialChannel final : public ByteChannel {
 public:
  SerialChannel() = default;
  ~SerialChannel() override { Close(); }
  SerialChannel(const SerialChannel&) = delete;
  SerialChannel& operator=(const SerialChannel&) = delete;

  // Resets the status to errNone, opens the port exclusively and configures it for the upload's
  // line (kLineBaud, 8N1) with raw bytes both ways, no handshake, DTR and RTS off; where the
  // driver takes them, low latency for the device's bytes and a close that does not wait for
  // unsent output. Returns the status it leaves: errNone or errOpen. Called only while no port is
  // open.
  LinkStatus Open(const std::string& name);

  std::uint32_t BytesPending() override;
  // One query for input and output room; on POSIX the count is taken only when the poll saw
  // input. A port whose driver queues far ahead of the wire has room by the driver's own mark:
  // POLLOUT on POSIX, fewer than 256 bytes queued on Windows.
  ChunkLook LookBeforeChunk() override;
  // Neither waits: a write takes what the output queue has room for, a read what has arrived.
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::optional<std::uint32_t> OutputQueued() override;
  void DiscardOutput() override;

  // Waits until input arrives, or with `room` also room in the output queue, but no later than
  // `until`; returns at once when there is. Lets a front end wait for the device without
  // spinning a core.
  void WaitForLine(bool room, std::chrono::steady_clock::time_point until);

  // Puts back the driver settings that Open changed, then releases the port once; a no-op when
  // none is open.
  void Close();

  bool IsOpen() const { return handle_ != kNoPort; }
  PortHandleType Handle() const { return handle_; }

  // Why the last Open failed, in words a user can act on ("permission denied: ..."); empty after
  // a successful open.
  const std::string& OpenFailure() const { return open_failure_.text; }
  // The same, with its cause and details for a front end that words it itself.
  const PortOpenFailure& OpenFailureDetails() const { return open_failure_; }

  // The settings that the driver refused during the last Open without failing it: on Windows
  // the queue sizes and the purges that settle the port. A refused line frame or time-out fails
  // the open on every system, and on POSIX so does anything else refused: always empty there.
  const std::vector<RefusedSetting>& RefusedSettings() const { return refused_settings_; }

 private:
  PortHandleType handle_ = kNoPort;
  // A UART or a USB-serial bridge: chunks wait for the driver's room mark.
  bool queues_ahead_ = false;
#ifndef _WIN32
  // The driver's settings as they were before Open asked for low latency and no closing wait.
  std::optional<posix::DriverSettings> driver_settings_;
#else
  // The line errors (CE_BREAK, CE_FRAME, ...) that ClearCommError reported since Open.
  std::uint32_t line_errors_ = 0;
#endif
  PortOpenFailure open_failure_;
  std::vector<RefusedSetting> refused_settings_;
};

}  // namespace kerno
