// The line's byte layouts, against the bytes a device expects and sends.

#include <gtest/gtest.h>

#include "protocol/wire_format.hpp"

namespace kerno {
namespace {

TEST(WireFormat, AnnounceFrameCarriesTheLow24BitsOfTheSizeMostSignificantFirst) {
  EXPECT_EQ(MakeAnnounceFrame(0x00123456), (AnnounceFrame{0x55, 0xAA, 0x55, 0x12, 0x34, 0x56}));
  // The size's top byte 0x01 is dropped, so only its low 24 bits, 00 00 01, follow the three
  // opening bytes.
  EXPECT_EQ(MakeAnnounceFrame(0x01000001), (AnnounceFrame{0x55, 0xAA, 0x55, 0x00, 0x00, 0x01}));
}

TEST(WireFormat, ReportIsTheLengthIn24BitsThenTheCrcBigEndian) {
  const ReportBytes bytes{0x12, 0x34, 0x56, 0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(EncodeReport({0x00123456, 0xDEADBEEF}), bytes);
  // Encoding keeps only 24 bits, so 0xFF123456 gives the same first three bytes as 0x00123456.
  EXPECT_EQ(EncodeReport({0xFF123456, 0xDEADBEEF}), bytes) << "bits above the 24th do not fit";
  const Report decoded = DecodeReport(bytes);
  EXPECT_EQ(decoded.length, 0x00123456U);
  EXPECT_EQ(decoded.crc, 0xDEADBEEFU);
  // A decoded length can be at most 0xFFFFFF, since only three bytes carry it.
  EXPECT_EQ(DecodeReport({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).length, 0xFFFFFFU);
}

}  // namespace
}  // namespace kerno
