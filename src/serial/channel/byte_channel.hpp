#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "serial/channel/link_status.hpp"

namespace kerno {

// What a stream step learns before it writes a chunk.
struct ChunkLook {
  std::uint32_t pending = 0;  // received bytes waiting, which the step reads first
  bool room = true;           // whether the port takes a chunk now
};

// What an upload run needs of the line to the device: the pending count, reads and writes, and
// the status they leave. A serial port is one; a scripted line in the tests is another.
//
// Failures are not thrown: each operation records a LinkStatus, with what the system said of the
// call that failed, and returns the count it got. The first failure decides: once a code is
// there, only opening a port clears it, so a stop (errClosing) or the failure that ended a run is
// never hidden by what fails after it, and its system error is the one of the call that failed
// first.
class ByteChannel {
 public:
  virtual ~ByteChannel() = default;

  // Received bytes that can be read without waiting; 0 and errStatus when the query fails.
  virtual std::uint32_t BytesPending() = 0;

  // Where a stream step decides between reading a byte, writing a chunk and waiting for room:
  // the pending count, and whether the port has room. A port whose driver and adapter would take
  // kilobytes that then leave at the line rate (a UART, a USB-serial bridge) has room only while
  // its driver holds fewer than 256 bytes, so that a device's XOFF finds little on its way; any
  // other takes what fits. A channel that can learn both in one system call does so, and asks
  // for the count only when input is there.
  virtual ChunkLook LookBeforeChunk() { return {BytesPending(), true}; }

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

  // Drops what the driver still holds for the line, unsent: for a device that stopped reading,
  // the port's close would otherwise wait for it to drain (up to 30 s on Linux).
  virtual void DiscardOutput() {}

  LinkStatus Error() const { return failure_.status; }
  // The first failure with what the system said of it.
  const LinkFailure& Failure() const { return failure_; }

  // Records `code`, and `system` as what the failed call left, unless a failure is recorded
  // already.
  void SetError(LinkStatus code, SystemError system = {}) {
    if (failure_.status == errNone && code != errNone) {
      failure_ = {code, std::move(system)};
    }
  }
  // Takes over the failure of a line whose calls this one passes on.
  void SetError(const LinkFailure& failure) { SetError(failure.status, failure.system); }

 protected:
  void ClearError() { failure_ = {}; }

 private:
  LinkFailure failure_;
};

}  // namespace kerno
