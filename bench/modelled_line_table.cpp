// What reaches a device with a small buffer after its XOFF, what it loses, how long an upload
// takes and how long the port's close then waits, on the modelled line (fuzz/modelled_line.*),
// unpaced and with --pace. A measurement, not a test: the tests check the bounds.
// Usage: kerno-modelled-line-table [KiB]   (the image size, 64 by default)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/modelled_line.hpp"

namespace {

using kerno::fuzz::LineModel;
using kerno::fuzz::ModelledPort;
using std::chrono::milliseconds;

struct Row {
  std::string adapter;
  std::string device;
  LineModel model;
};

LineModel UsbSerial(std::uint32_t adapter_buffer, int latency_ms, std::uint32_t device_buffer, int stop_ms,
                    std::uint32_t stop_every) {
  LineModel model;
  model.adapter_buffer = adapter_buffer;
  model.latency = milliseconds(latency_ms);
  model.device_buffer = device_buffer;
  model.stop_length = milliseconds(stop_ms);
  model.stop_every = stop_every;
  return model;
}

// Full-speed USB: about 1 MB/s of bulk data, the device's bytes back within a frame.
LineModel CdcAcm(std::uint32_t device_buffer, int stop_ms, std::uint32_t stop_every) {
  LineModel model = UsbSerial(0, 1, device_buffer, stop_ms, stop_every);
  model.port = ModelledPort::CdcAcm;
  model.line_bytes_per_second = 1'000'000;
  return model;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t size = (argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 64) * 1024;
  std::vector<Row> rows;
  for (const std::uint32_t buffer : {256U, 4096U}) {
    for (const int latency : {1, 16}) {
      rows.push_back({"B=" + std::to_string(buffer) + " L=" + std::to_string(latency) + "ms", "R=4096, 1 s every 4 KiB",
                      UsbSerial(buffer, latency, 4096, 1000, 4096)});
    }
  }
  rows.push_back({"B=256 L=16ms", "R=1024, 100 ms every 4 KiB", UsbSerial(256, 16, 1024, 100, 4096)});
  rows.push_back({"B=4096 L=16ms", "R=1024, 100 ms every 4 KiB", UsbSerial(4096, 16, 1024, 100, 4096)});
  rows.push_back({"B=256 L=16ms", "R=1024, 5 ms every 1 KiB", UsbSerial(256, 16, 1024, 5, 1024)});
  rows.push_back({"CDC-ACM", "R=1024, 100 ms every 4 KiB", CdcAcm(1024, 100, 4096)});
  rows.push_back({"CDC-ACM", "R=1024, 5 ms every 1 KiB", CdcAcm(1024, 5, 1024)});
  // Never pauses: the time is the transfer's own.
  rows.push_back({"CDC-ACM", "R=1024, never stops", CdcAcm(1024, 100, 1U << 30)});
  LineModel hung = CdcAcm(1024, 100, 4096);
  hung.stops_for_good_after = size / 2;
  rows.push_back({"CDC-ACM", "R=1024, stops for good at half", hung});

  std::printf("%u bytes; time against the line's floor (%s)\n\n", size, "image bytes at the line rate");
  std::printf("| adapter | device | mode | bytes after XOFF | lost | verdict | time / floor | close |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const Row& row : rows) {
    const double floor = static_cast<double>(size) / row.model.line_bytes_per_second;
    // --pace leaves a CDC-ACM port alone; what its chunks would cost if they waited for the
    // driver's room mark is shown instead.
    const bool acm = row.model.port == ModelledPort::CdcAcm;
    for (const bool second : {false, true}) {
      LineModel model = row.model;
      if (acm && second) {
        model.chunks_wait_for_room = true;
      }
      const bool pace = second && !acm;
      const auto run = kerno::fuzz::RunModelledUpload(model, size, pace);
      const char* mode = !second ? "unpaced" : acm ? "chunks at the room mark" : "--pace";
      std::printf("| %s | %s | %s | %u | %u | %s | %.2f s / %.2f s | %.2f s |\n", row.adapter.c_str(),
                  row.device.c_str(), mode, run.after_xoff, run.lost, run.verdict.checks_passed() ? "passed" : "failed",
                  run.seconds, floor, run.close_seconds);
    }
  }
  return 0;
}
