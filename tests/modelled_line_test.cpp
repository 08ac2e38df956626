// Uploads over the modelled line (fuzz/modelled_line.*): a real terminal driver's queue and poll
// rules, a USB-serial adapter's buffer B and latency timer L, and a device with a small buffer
// that stops reading for flash writes. What still reaches the device after its XOFF is bounded by
// what the host lets queue up: under 256 bytes in the driver plus a chunk, the adapter's buffer,
// and what the wire carries until the XOFF has come back through the latency timer.

#include <gtest/gtest.h>

#include <cstdio>

#include "fuzz/modelled_line.hpp"

namespace kerno {
namespace {

using std::chrono::milliseconds;

constexpr double kLineBytesPerMillisecond = 11.52;

fuzz::LineModel Adapter(std::uint32_t buffer, int latency_ms, std::uint32_t device_buffer, int stop_ms) {
  fuzz::LineModel model;
  model.adapter_buffer = buffer;
  model.latency = milliseconds(latency_ms);
  model.device_buffer = device_buffer;
  model.stop_length = milliseconds(stop_ms);
  return model;
}

void Print(const char* name, const fuzz::ModelledUpload& run) {
  std::printf("%-8s %5u bytes after XOFF, lost %5u in %2u stops, %s, %.2f s, close %.2f s\n", name, run.after_xoff,
              run.lost, run.stops, run.verdict.checks_passed() ? "passed" : "failed", run.seconds, run.close_seconds);
}

// A device that holds its XOFF for a second every 4 KiB, behind each adapter.
TEST(ModelledLine, BytesAfterXoffStayWithinWhatTheHostLetsQueueUp) {
  for (const std::uint32_t buffer : {256U, 4096U}) {
    for (const int latency : {1, 16}) {
      SCOPED_TRACE(testing::Message() << "B = " << buffer << ", L = " << latency << " ms");
      const fuzz::LineModel model = Adapter(buffer, latency, 4096, 1000);
      const auto unpaced = fuzz::RunModelledUpload(model, 32768, false);
      const auto paced = fuzz::RunModelledUpload(model, 32768, true);
      Print("unpaced", unpaced);
      Print("paced", paced);
      ASSERT_GT(unpaced.stops, 0U);
      EXPECT_LE(unpaced.after_xoff, 64 + 256 + buffer + latency * kLineBytesPerMillisecond);
      EXPECT_LE(paced.after_xoff, 64 + 128 + latency * kLineBytesPerMillisecond);
      EXPECT_TRUE(paced.verdict.checks_passed());
    }
  }
}

// A device with a 1 KiB buffer that writes flash for 100 ms every 4 KiB: behind a 256-byte
// adapter the host's queue stays short enough unpaced; behind a 4 KiB one only pacing helps.
TEST(ModelledLine, PacingLosesNothingWhereTheUnpacedRunLosesBytes) {
  const struct {
    std::uint32_t buffer;
    bool unpaced_passes;
  } cases[] = {{256, true}, {4096, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "B = " << c.buffer);
    const fuzz::LineModel model = Adapter(c.buffer, 16, 1024, 100);
    const auto unpaced = fuzz::RunModelledUpload(model, 65536, false);
    const auto paced = fuzz::RunModelledUpload(model, 65536, true);
    Print("unpaced", unpaced);
    Print("paced", paced);
    EXPECT_EQ(unpaced.verdict.checks_passed(), c.unpaced_passes);
    EXPECT_EQ(unpaced.lost == 0, c.unpaced_passes);
    EXPECT_EQ(paced.lost, 0U);
    EXPECT_TRUE(paced.verdict.checks_passed());
    EXPECT_EQ(paced.status, errNone) << LinkStatusName(paced.status);
  }
}

// A device that stops reading for good mid-stream leaves the line backed up (a USB device
// refuses data): the run ends on its held-up write, and the port's close must not then wait the
// driver's 30 s for output that will never go.
TEST(ModelledLine, ARunWhoseDeviceStoppedReadingClosesAtOnce) {
  fuzz::LineModel model = Adapter(0, 1, 1024, 100);
  model.port = fuzz::ModelledPort::CdcAcm;
  model.line_bytes_per_second = 1'000'000;
  model.stops_for_good_after = 16384;
  const auto run = fuzz::RunModelledUpload(model, 65536, false);
  Print("unpaced", run);
  EXPECT_FALSE(run.verdict.checks_passed());
  EXPECT_EQ(run.status, errWrite) << LinkStatusName(run.status);
  EXPECT_LT(run.close_seconds, 1.0);
}

}  // namespace
}  // namespace kerno
