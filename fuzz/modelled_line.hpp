#pragma once

// One whole upload over a model of a real line, on a clock of its own: the host's writes go into
// the driver's output queue, from there into the buffer of a USB adapter, and from that onto the
// wire at the line rate; the device's bytes reach the host after the adapter's latency. The
// device has a small receive buffer and stops reading for a while every few KiB: it sends XOFF
// when it stops, and a byte that arrives while its buffer is full is lost. The model answers
// how many bytes a host that stops on XOFF still sends into such a device, with and without
// pacing.

#include <chrono>
#include <cstdint>

#include "protocol/front_end.hpp"
#include "serial/link_status.hpp"

namespace kerno::fuzz {

struct LineModel {
  std::uint32_t line_bytes_per_second = 115200 / 10;
  std::uint32_t driver_queue = 4096;    // the host's output queue in the driver
  std::uint32_t adapter_buffer = 4096;  // the adapter's own buffer, drained onto the wire
  std::chrono::milliseconds latency{16};  // until a byte from the device reaches the host
  std::uint32_t device_buffer = 1024;     // R: what the device holds while it does not read
  std::uint32_t stop_every = 4096;        // image bytes the device reads between two stops
  std::chrono::milliseconds stop_length{100};
};

struct ModelledUpload {
  Verdict verdict;
  LinkStatus status = errNone;
  std::uint32_t lost = 0;     // image bytes that reached the device while its buffer was full
  std::uint32_t stops = 0;    // times the device stopped reading
  double seconds = 0;         // from the start of the run to its verdict, on the model's clock
};

// Uploads an image of `size` bytes; with `pace`, through the uploader's pacing at 97% of the
// line rate with its 128-byte allowance.
ModelledUpload RunModelledUpload(const LineModel& model, std::uint32_t size, bool pace);

}  // namespace kerno::fuzz
