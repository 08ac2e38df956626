#pragma once

// One whole upload over a model of a real line, on a clock of its own, with the rules of a real
// terminal driver: a non-blocking write takes what fits in the driver's output queue (4 KiB),
// a poll reports room for output only while fewer than 256 bytes are queued, TIOCOUTQ says what
// the driver holds, and the last close waits up to 30 s for the queues to drain.
//
// A USB-serial adapter takes bytes from the driver's queue into its own buffer of B bytes and
// sends them onto the wire at the line rate; the device's bytes reach the host when the
// adapter's latency timer L runs out (or a packet of 62 fills first). A CDC-ACM port has no
// wire: each write becomes one of 16 USB transfers, which move at USB speed in 1 ms frames and
// only while the device's buffer has room (the device refuses the rest, so nothing is lost).
//
// The device has a receive buffer of R bytes and stops reading for a flash write every few
// KiB: it sends XOFF when it stops and XON when it reads again. A byte that reaches it while its
// buffer is full is lost. It counts what reaches it between its XOFF and its XON.

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

#include "protocol/front_end.hpp"
#include "serial/channel/link_status.hpp"

namespace kerno::fuzz {

enum class ModelledPort { UsbSerial, CdcAcm };

struct LineModel {
  ModelledPort port = ModelledPort::UsbSerial;
  std::uint32_t line_bytes_per_second = 115200 / 10;  // the wire; a CDC-ACM port has USB's rate
  std::uint32_t driver_queue = 4096;                  // the host's output queue in the driver
  std::uint32_t adapter_buffer = 4096;                // B, drained onto the wire
  std::chrono::milliseconds latency{16};              // L, until a byte from the device reaches the host
  std::uint32_t device_buffer = 1024;                 // R: what the device holds while it does not read
  std::uint32_t stop_every = 4096;                    // image bytes the device reads between two stops
  std::chrono::milliseconds stop_length{100};
  // Image bytes after which the device stops reading for good and the line backs up behind it
  // (a device that hangs, a USB device that refuses data); never by default.
  std::uint32_t stops_for_good_after = std::numeric_limits<std::uint32_t>::max();
  // Whether the host's chunks wait for the driver's room mark; unset, as the uploader's serial
  // channel decides: on a USB-serial adapter, not on a CDC-ACM port.
  std::optional<bool> chunks_wait_for_room;
};

struct ModelledUpload {
  Verdict verdict;
  LinkStatus status = errNone;
  std::uint32_t lost = 0;        // image bytes that reached the device while its buffer was full
  std::uint32_t stops = 0;       // times the device stopped reading
  std::uint32_t after_xoff = 0;  // the most bytes that reached the device after one XOFF
  double seconds = 0;            // from the start of the run to its verdict, on the model's clock
  double close_seconds = 0;      // how long the port's close then waited for its queues
};

// Uploads an image of `size` bytes; with `pace`, through the uploader's pacing at 97% of the
// line rate with its 128-byte allowance.
ModelledUpload RunModelledUpload(const LineModel& model, std::uint32_t size, bool pace);

}  // namespace kerno::fuzz
