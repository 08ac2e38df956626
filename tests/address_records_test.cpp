// HEX and S-record files into the images a device receives: every record type, the gaps, the
// faults that refuse a file and the line that names them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "address_records.hpp"
#include "image/crc32.hpp"
#include "image/firmware_image.hpp"
#include "image/image_summary.hpp"
#include "image/intel_hex_reader.hpp"
#include "image/srecord_reader.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;
using test::Counting;
using test::HexData;
using test::HexLinearBase;
using test::HexRecord;
using test::kHexEnd;
using test::SRecord;

using Bytes = std::vector<std::uint8_t>;

// Concatenates the parts in order, so an expected image reads as data, gap, data.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) {
    joined.insert(joined.end(), part.begin(), part.end());
  }
  return joined;
}

// Parses the text in the given format with the given fill. Any format other than IntelHex goes to
// the S-record reader, and the fill defaults to 0xFF.
BuildResult Read(ImageFormat format, const std::string& text, std::uint8_t fill = 0xFF) {
  std::istringstream stream(text);
  return format == ImageFormat::IntelHex ? ReadIntelHex(stream, fill) : ReadSRecords(stream, fill);
}

// One file that must build: its lowest address, the image bytes from it to the highest, and how
// many of them are gap bytes set to the fill.
struct Built {
  const char* name;
  ImageFormat format;
  std::string text;
  std::uint32_t base_address;
  Bytes bytes;
  std::uint32_t filled;
  // Gaps get this value; only the --fill case sets 0x00.
  std::uint8_t fill = 0xFF;
};

// The cases cover the Intel HEX types 00 to 05, the S-record types S0 to S3 and S5 to S9, and the
// variants in line ends, letter case and blank lines.
TEST(AddressRecords, BuildTheImageFromTheLowestAddressToTheHighest) {
  // Worked bases: segment 1234 gives 0x1234 × 16 + 0x0010 = 0x12350. Linear base 0x0001 puts
  // offset 0xFFFE at 0x1FFFE, then base 0x0002 continues at 0x20000, so the 4 bytes join with
  // nothing filled.
  const Built cases[] = {
      // A record as published with the format, its checksum worked out by hand.
      {"a published data record",
       ImageFormat::IntelHex,
       ":10010000214601360121470136007EFE09D2190140\n" + kHexEnd,
       0x0100,
       {0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01, 0x36, 0x00, 0x7E, 0xFE, 0x09, 0xD2, 0x19, 0x01},
       0},
      {"a gap is filled with 0xFF", ImageFormat::IntelHex,
       HexData(0, Counting(4)) + HexData(8, Counting(4, 8)) + kHexEnd, 0,
       Join({Counting(4), Bytes(4, 0xFF), Counting(4, 8)}), 4},
      {"--fill 0x00", ImageFormat::IntelHex, HexData(0, Counting(2)) + HexData(4, Counting(2)) + kHexEnd, 0,
       Join({Counting(2), Bytes(2, 0x00), Counting(2)}), 2, 0x00},
      {"records out of order", ImageFormat::IntelHex,
       HexData(0x10, Counting(4, 0x10)) + HexData(0, Counting(16)) + kHexEnd, 0, Counting(20), 0},
      {"extended linear address (04) and start linear address (05)", ImageFormat::IntelHex,
       HexLinearBase(0x0800) + HexData(0x0004, Counting(4)) + HexRecord(0x05, 0, {0x08, 0x00, 0x01, 0x01}) + kHexEnd,
       0x08000004, Counting(4), 0},
      {"extended segment address (02) and start segment address (03)", ImageFormat::IntelHex,
       HexRecord(0x02, 0, {0x12, 0x34}) + HexData(0x0010, Counting(3)) + HexRecord(0x03, 0, {0x12, 0x34, 0x00, 0x10}) +
           kHexEnd,
       0x12350, Counting(3), 0},
      {"a base set twice", ImageFormat::IntelHex,
       HexLinearBase(0x0001) + HexData(0xFFFE, Counting(2)) + HexLinearBase(0x0002) + HexData(0, Counting(2, 2)) +
           kHexEnd,
       0x1FFFE, Counting(4), 0},
      {"CRLF, lower case, blank lines, trailing blanks and a DOS end-of-file mark", ImageFormat::IntelHex,
       ":0400000001020304f2\r\n\r\n:00000001ff  \r\n\x1A", 0, Counting(4, 1), 0},
      {"no data records", ImageFormat::IntelHex, kHexEnd, 0, {}, 0},
      {"a published S1 record and S9", ImageFormat::SRecord, "S1137AF00A0A0D0000000000000000000000000061\nS9030000FC\n",
       0x7AF0, Join({Bytes{0x0A, 0x0A, 0x0D}, Bytes(13, 0x00)}), 0},
      {"S0 header, S1 with a gap, S5 count, S9", ImageFormat::SRecord,
       SRecord('0', 0, 2, {'a', 'p', 'p'}) + SRecord('1', 0x1000, 2, Counting(2)) +
           SRecord('1', 0x1004, 2, Counting(2)) + SRecord('5', 2, 2, {}) + SRecord('9', 0x1000, 2, {}),
       0x1000, Join({Counting(2), Bytes(2, 0xFF), Counting(2)}), 2},
      {"S2 with 24-bit addresses, S6 count, S8", ImageFormat::SRecord,
       SRecord('2', 0x123456, 3, Counting(5)) + SRecord('6', 1, 3, {}) + SRecord('8', 0x123456, 3, {}), 0x123456,
       Counting(5), 0},
      {"S3 with 32-bit addresses, S7", ImageFormat::SRecord,
       SRecord('3', 0x08000000, 4, Counting(8)) + SRecord('3', 0x08000010, 4, Counting(8)) +
           SRecord('7', 0x08000000, 4, {}),
       0x08000000, Join({Counting(8), Bytes(8, 0xFF), Counting(8)}), 8},
  };
  // SCOPED_TRACE names the failing case. An ASSERT failure returns from the test, so the cases
  // after it are not run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult built = Read(c.format, c.text, c.fill);
    ASSERT_TRUE(std::holds_alternative<BuiltImage>(built)) << std::get<RecordFault>(built).detail;
    const auto& image = std::get<BuiltImage>(built);
    EXPECT_EQ(image.base_address, c.base_address);
    EXPECT_EQ(image.bytes, c.bytes);
    EXPECT_EQ(image.filled, c.filled);
  }
}

// One file that must be refused, with the fault's kind and the line it names, counted from 1.
struct Refused {
  const char* name;
  ImageFormat format;
  std::string text;
  RecordFaultKind kind;
  std::size_t line;
};

TEST(AddressRecords, ABadRecordRefusesTheFileAndNamesItsLine) {
  const std::string data = HexData(0, Counting(16));
  const Refused cases[] = {
      {"checksum", ImageFormat::IntelHex, data + HexRecord(0x00, 0x10, Counting(4), 1) + kHexEnd,
       RecordFaultKind::Checksum, 2},
      {"unknown type 06", ImageFormat::IntelHex, data + HexRecord(0x06, 0, {}) + kHexEnd, RecordFaultKind::UnknownType,
       2},
      {"overlap with the record before", ImageFormat::IntelHex, data + HexData(0x0F, Counting(2)) + kHexEnd,
       RecordFaultKind::Overlap, 2},
      {"overlap with a record after it in memory", ImageFormat::IntelHex,
       HexData(0x20, Counting(4)) + HexData(0x10, Counting(0x11)) + kHexEnd, RecordFaultKind::Overlap, 2},
      {"the same address twice", ImageFormat::IntelHex, data + data + kHexEnd, RecordFaultKind::Overlap, 2},
      {"the same offset under another base does not overlap, but spans 16 MiB", ImageFormat::IntelHex,
       data + HexLinearBase(0x0100) + data + kHexEnd, RecordFaultKind::SpanTooLarge, 3},
      {"no colon", ImageFormat::IntelHex, "0000000001FF\n", RecordFaultKind::Malformed, 1},
      {"an odd digit left over", ImageFormat::IntelHex, ":00000001FF0\n", RecordFaultKind::Malformed, 1},
      {"not a hexadecimal digit", ImageFormat::IntelHex, data + ":0000000G01FF\n", RecordFaultKind::Malformed, 2},
      {"length byte disagrees", ImageFormat::IntelHex, ":0500000001020304F2\n" + kHexEnd, RecordFaultKind::Malformed,
       1},
      {"an 04 record of 3 bytes", ImageFormat::IntelHex, HexRecord(0x04, 0, {1, 2, 3}) + kHexEnd,
       RecordFaultKind::Malformed, 1},
      {"binary bytes", ImageFormat::IntelHex,
       std::string("\x7F"
                   "ELF\x02\x01",
                   6),
       RecordFaultKind::Malformed, 1},
      {"a line longer than any record", ImageFormat::IntelHex, ":" + std::string(5000, '0') + "\n" + kHexEnd,
       RecordFaultKind::Malformed, 1},
      {"a record cut short", ImageFormat::IntelHex, data + data.substr(0, 20) + "\n", RecordFaultKind::Malformed, 2},
      {"no end-of-file record at all", ImageFormat::IntelHex, data, RecordFaultKind::MissingEnd, 1},
      {"an empty file", ImageFormat::IntelHex, "", RecordFaultKind::MissingEnd, 1},
      {"a record after the end-of-file record", ImageFormat::IntelHex, data + kHexEnd + HexData(0x10, Counting(2)),
       RecordFaultKind::AfterEnd, 3},
      {"S1 checksum", ImageFormat::SRecord, SRecord('1', 0, 2, Counting(4), 0x10) + SRecord('9', 0, 2, {}),
       RecordFaultKind::Checksum, 1},
      {"S4 is reserved", ImageFormat::SRecord, SRecord('4', 0, 2, {}) + SRecord('9', 0, 2, {}),
       RecordFaultKind::UnknownType, 1},
      {"S3 overlap", ImageFormat::SRecord,
       SRecord('3', 0x100, 4, Counting(8)) + SRecord('3', 0x104, 4, Counting(8)) + SRecord('7', 0, 4, {}),
       RecordFaultKind::Overlap, 2},
      {"S3 addresses 16 MiB apart", ImageFormat::SRecord,
       SRecord('3', 0x08000000, 4, Counting(1)) + SRecord('3', 0x09000000, 4, Counting(1)) + SRecord('7', 0, 4, {}),
       RecordFaultKind::SpanTooLarge, 2},
      {"S5 counts a record that is not there", ImageFormat::SRecord,
       SRecord('1', 0, 2, Counting(4)) + SRecord('5', 2, 2, {}) + SRecord('9', 0, 2, {}),
       RecordFaultKind::CountMismatch, 2},
      {"count byte disagrees", ImageFormat::SRecord, "S1070000010203F2\n", RecordFaultKind::Malformed, 1},
      {"too short for its address", ImageFormat::SRecord, SRecord('3', 0, 2, {}) + SRecord('7', 0, 4, {}),
       RecordFaultKind::Malformed, 1},
      {"no termination record", ImageFormat::SRecord, SRecord('1', 0, 2, Counting(4)), RecordFaultKind::MissingEnd, 1},
  };
  // Each case is read with the default fill.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult built = Read(c.format, c.text);
    ASSERT_TRUE(std::holds_alternative<RecordFault>(built));
    const auto& fault = std::get<RecordFault>(built);
    EXPECT_EQ(fault.kind, c.kind) << fault.detail;
    EXPECT_EQ(fault.line, c.line) << fault.detail;
    // Each fault must also carry a detail text for the message.
    EXPECT_FALSE(fault.detail.empty());
  }
}

// The largest span an image may have is one byte short of 16 MiB, as for a raw file.
TEST(AddressRecords, ASpanJustBelow16MiBIsBuilt) {
  // Byte 0xAA lands at 0. With base 0x00FF, byte 0xBB lands at 0xFF0000 + 0xFFFE = 0xFFFFFE, so
  // the image is 0xFFFFFF bytes long.
  const std::string text = HexData(0, {0xAA}) + HexLinearBase(0x00FF) + HexData(0xFFFE, {0xBB}) + kHexEnd;
  const BuildResult built = Read(ImageFormat::IntelHex, text);
  ASSERT_TRUE(std::holds_alternative<BuiltImage>(built));
  const auto& image = std::get<BuiltImage>(built);
  // The size is asserted first, so front and back are read only from an image of the right length.
  ASSERT_EQ(image.bytes.size(), kMaxImageSize - 1);
  EXPECT_EQ(image.bytes.front(), 0xAA);
  EXPECT_EQ(image.bytes.back(), 0xBB);
  // All but the two written bytes are fill.
  EXPECT_EQ(image.filled, kMaxImageSize - 3);
  // Offset 0xFFFF puts the last byte at 0xFFFFFF, a span of kMaxImageSize, which is refused.
  const std::string one_more = HexData(0, {0xAA}) + HexLinearBase(0x00FF) + HexData(0xFFFF, {0xBB}) + kHexEnd;
  EXPECT_TRUE(std::holds_alternative<RecordFault>(Read(ImageFormat::IntelHex, one_more)));
}

// Writes files into a folder of its own, so loading goes through a real path, its extension and
// the file system.
class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes out of each other's folder; TearDown removes
    // the folder with all it holds.
    dir_ = fs::temp_directory_path() / ("kerno-records-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    // Binary mode writes the bytes as given, line ends included.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path dir_;
};

TEST_F(RecordFileTest, TheExtensionPicksTheFormatAndRawFilesStayAsTheyAre) {
  const std::string hex = HexData(0, Counting(4)) + kHexEnd;
  const std::string srec = SRecord('1', 0, 2, Counting(4)) + SRecord('9', 0, 2, {});
  struct Case {
    const char* name;
    // A reference is enough here, because hex and srec outlive the loop.
    const std::string& content;
    ImageFormat format;
  };
  // Matching is by the last extension, in any letter case. A name with no dot, or with another
  // last extension, loads as raw.
  const Case cases[] = {
      {"app.hex", hex, ImageFormat::IntelHex},  {"APP.HEX", hex, ImageFormat::IntelHex},
      {"app.srec", srec, ImageFormat::SRecord}, {"app.s19", srec, ImageFormat::SRecord},
      {"app.S28", srec, ImageFormat::SRecord},  {"app.s37", srec, ImageFormat::SRecord},
      {"app.mot", srec, ImageFormat::SRecord},  {"app.bin", hex, ImageFormat::Raw},
      {"app.hex.txt", hex, ImageFormat::Raw},   {"hex", hex, ImageFormat::Raw},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no options, the format comes from the file's name.
    const auto loaded = LoadFirmwareFile(Write(c.name, c.content));
    ASSERT_TRUE(std::holds_alternative<FirmwareImage>(loaded)) << std::get<LoadError>(loaded).message;
    const auto& image = std::get<FirmwareImage>(loaded);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.name, c.name);
    // A raw file's image is the file's own bytes; each record file here builds Counting(4).
    const Bytes expected = c.format == ImageFormat::Raw ? Bytes(c.content.begin(), c.content.end()) : Counting(4);
    EXPECT_EQ(*image.bytes, expected);
    // The CRC is taken over the built image, not over the file's text.
    EXPECT_EQ(image.crc, CalcCRC32(expected.data(), static_cast<std::uint32_t>(expected.size())));
  }
}

TEST_F(RecordFileTest, AFormatGivenOverridesTheExtension) {
  const std::string hex = HexData(0, Counting(4)) + kHexEnd;
  // An explicit format and fill take precedence, so the HEX text itself becomes the image.
  const auto as_raw = LoadFirmwareFile(Write("app.hex", hex), {ImageFormat::Raw, 0xFF});
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(as_raw));
  EXPECT_EQ(std::get<FirmwareImage>(as_raw).format, ImageFormat::Raw);
  EXPECT_EQ(*std::get<FirmwareImage>(as_raw).bytes, Bytes(hex.begin(), hex.end()));
}

TEST_F(RecordFileTest, ABadRecordIsALoadErrorThatNamesTheFileAndTheLine) {
  const fs::path path = Write("bad.hex",
                              HexData(0, Counting(4)) + HexData(4, Counting(4)).replace(1, 1, "1") + kHexEnd);
  const auto loaded = LoadFirmwareFile(path);
  ASSERT_TRUE(std::holds_alternative<LoadError>(loaded));
  const auto& error = std::get<LoadError>(loaded);
  EXPECT_EQ(error.kind, LoadFailure::BadRecord);
  EXPECT_EQ(error.record.line, 2U);
  // rfind from position 0 is a prefix test: the message must start with the quoted path and the
  // line.
  EXPECT_EQ(error.message.rfind("cannot load '" + path.string() + "': line 2: ", 0), 0U) << error.message;
  // The message is a single line.
  EXPECT_EQ(error.message.find('\n'), std::string::npos);
}

TEST_F(RecordFileTest, TheSummarySaysWhatWasBuilt) {
  // 0x08000000 to 0x0800BFFF with a gap of 1 024 bytes at 0x08004000.
  std::string hex = HexLinearBase(0x0800);
  // This writes 0xC000 bytes from base 0x08000000 in 32-byte records, skipping the 32 records from
  // 0x4000 to 0x43FF. That leaves 49 152 bytes built, 1 024 of them fill.
  for (std::uint32_t offset = 0; offset < 0xC000; offset += 32) {
    if (offset < 0x4000 || offset >= 0x4400) {
      hex += HexData(static_cast<std::uint16_t>(offset), Counting(32));
    }
  }
  const auto loaded = LoadFirmwareFile(Write("app.hex", hex + kHexEnd));
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(loaded));
  EXPECT_EQ(ImageSummary(std::get<FirmwareImage>(loaded)),
            "Intel HEX: 49 152 bytes from 0x08000000 to 0x0800BFFF, 1 024 of them filled with 0xFF");

  // No format is given, so the extension picks S-record, with fill 0x00; three bytes at 0x10 leave
  // no gap.
  const auto srec = LoadFirmwareFile(Write("app.s19", SRecord('1', 0x10, 2, Counting(3)) + SRecord('9', 0, 2, {})),
                                     {std::nullopt, 0x00});
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(srec));
  EXPECT_EQ(ImageSummary(std::get<FirmwareImage>(srec)),
            "S-record: 3 bytes from 0x00000010 to 0x00000012, 0 of them filled with 0x00");

  const auto raw = LoadFirmwareFile(Write("app.bin", "raw"));
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(raw));
  // A raw file gets an empty summary.
  EXPECT_EQ(ImageSummary(std::get<FirmwareImage>(raw)), "");
}

// Digits are grouped in threes from the right, joined by spaces; 16 777 215 is the size of the
// largest image that builds.
TEST(DigitGroups, SetsThreeDigitsApart) {
  EXPECT_EQ(DigitGroups(0), "0");
  EXPECT_EQ(DigitGroups(999), "999");
  EXPECT_EQ(DigitGroups(1024), "1 024");
  EXPECT_EQ(DigitGroups(16777215), "16 777 215");
}

}  // namespace
}  // namespace kerno
