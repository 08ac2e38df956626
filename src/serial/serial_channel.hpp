#pragma once

#include <cstdint>
#include <string>

#include "serial/link_status.hpp"
#include "serial/port_open_failure.hpp"

namespace kerno {

// The platform handle of an open port: a file descriptor on POSIX, a HANDLE on Windows.
using PortHandleType = std::intptr_t;
inline constexpr PortHandleType kNoPort = -1;

// The only path to the device. The channel owns no state of its own: it works on the handle and
// the status code that its owner keeps (the window's PortHandle and PortError fields, or the
// uploader's), so the owner can close the port or set a code under a running transfer.
//
// Failures are not thrown: each operation records a LinkStatus in the error field and returns
// the count it got. A successful operation never clears the code.
class SerialChannel {
 public:
  SerialChannel(PortHandleType& handle, std::int32_t& error) : handle_(handle), error_(error) {}

  // Resets the code to errNone, opens the port exclusively and configures it at 115200 8N1 with
  // raw bytes both ways, no handshake, DTR and RTS off. Returns the code it leaves: errNone or
  // errOpen. Called only while no port is open.
  std::uint8_t Open(const std::string& name);

  // Received bytes that can be read without waiting; 0 and errStatus when the query fails.
  std::uint32_t BytesPending();

  // Writes all bytes; errWrite on failure. Returns the bytes written.
  std::uint32_t Write(const void* buffer, std::uint32_t count);

  // Reads exactly `count` bytes unless the read fails: errRead, then errNoData when nothing at
  // all was delivered. Returns the bytes read. On POSIX a line that delivers nothing for a second
  // fails the read; the Windows port has no time-outs, so callers read only bytes that
  // BytesPending has already counted.
  std::uint32_t Read(void* buffer, std::uint32_t count);

  // Waits up to `milliseconds` for input to arrive; returns at once when some is pending. Lets a
  // front end wait for the device without spinning a core.
  void WaitForInput(int milliseconds);

  // Releases the port once; a no-op when none is open.
  void Close();

  bool IsOpen() const { return handle_ != kNoPort; }
  std::int32_t Error() const { return error_; }
  void SetError(std::int32_t code) { error_ = code; }

  // Why the last Open failed, in words a user can act on ("permission denied: ..."); empty after
  // a successful open.
  const std::string& OpenFailure() const { return open_failure_.text; }
  // The same, with its cause and details for a front end that words it itself.
  const PortOpenFailure& OpenFailureDetails() const { return open_failure_; }

 private:
  PortHandleType& handle_;
  std::int32_t& error_;
  PortOpenFailure open_failure_;
};

}  // namespace kerno
