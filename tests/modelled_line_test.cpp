// Pacing on a modelled line: a USB adapter with a 4 KiB buffer behind the driver's 4 KiB queue,
// 115200 baud, 16 ms latency, and a device with a 1 KiB buffer that stops reading for 100 ms
// every 4 KiB. A host that writes as fast as the queues take it has KiB on their way when the
// device's XOFF comes, and the device loses bytes; a paced host does not.

#include <gtest/gtest.h>

#include <cstdio>

#include "fuzz/modelled_line.hpp"

namespace kerno {
namespace {

TEST(ModelledLine, PacingLosesNothingWhereTheUnpacedRunLosesBytes) {
  const fuzz::LineModel model;
  const fuzz::ModelledUpload unpaced = fuzz::RunModelledUpload(model, 65536, false);
  const fuzz::ModelledUpload paced = fuzz::RunModelledUpload(model, 65536, true);
  for (const auto& [name, run] : {std::pair{"unpaced", unpaced}, std::pair{"paced", paced}}) {
    std::printf("%-8s lost %5u bytes in %2u stops, %s, %.2f s\n", name, run.lost, run.stops,
                run.verdict.passed() ? "passed" : "failed", run.seconds);
  }
  EXPECT_GT(unpaced.lost, 0U);
  EXPECT_FALSE(unpaced.verdict.passed());
  EXPECT_EQ(paced.lost, 0U);
  EXPECT_TRUE(paced.verdict.passed());
  EXPECT_EQ(paced.status, errNone) << LinkStatusName(paced.status);
}

}  // namespace
}  // namespace kerno
