#pragma once

#include <cstdint>
#include <optional>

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

  // The pending count where a stream step decides between reading a byte and writing a chunk.
  // A channel that can learn in the same system call whether the line takes data now does so,
  // and spares the chunk's write its own guard; it asks for the count only when input is there.
  virtual std::uint32_t BytesPendingBeforeWrite() { return BytesPending(); }

  // Takes what the line has room for now, all of the bytes or fewer, none when its queue is
  // full; errWrite only when the line has failed. Returns the bytes taken. The caller sends the
  // rest later and decides how long a line may take nothing.
  virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;

  // Reads what has arrived, up to `count` bytes, without waiting. Finding nothing is no failure:
  // another reader of the line may have taken the bytes counted. errRead when the line failed
  // after some bytes, errNoData when it failed before any. Returns the bytes read.
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;

  // Bytes written that the driver still holds for the line, when the driver says; none when it
  // cannot tell (a pseudo-terminal's far end buffers what it has not read, out of sight).
  virtual std::optional<std::uint32_t> OutputQueued() { return std::nullopt; }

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
