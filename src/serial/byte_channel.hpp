#pragma once

#include <cstdint>

#include "serial/link_status.hpp"

namespace kerno {

// What an upload run needs of the line to the device: the pending count, reads and writes, and
// the status they leave. A serial port is one; a scripted line in the tests is another.
//
// Failures are not thrown: each operation records a LinkStatus and returns the count it got. The
// first failure decides: once a code is there, only opening a port clears it, so a stop
// (errClosing) or the failure that ended a run is never hidden by what fails after it.
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Received bytes that can be read without waiting; 0 and errStatus when the query fails.
  virtual std::uint32_t BytesPending() = 0;

  // Writes all bytes; errWrite on failure. Returns the bytes written.
  virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;

  // Reads exactly `count` bytes unless the read fails: errRead, or errNoData when nothing at all
  // was delivered. Returns the bytes read. Callers read only bytes that BytesPending has counted.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;

  LinkStatus Error() const { return status_; }

  // Records `code` unless a failure is recorded already.
  void SetError(LinkStatus code) {
    if (status_ == errNone) {
      status_ = code;
    }
  }

 protected:
  void ClearError() { status_ = errNone; }

 private:
  LinkStatus status_ = errNone;
};

}  // namespace kerno
