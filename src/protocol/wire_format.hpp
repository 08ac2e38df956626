#pragma once

// The bytes on the line between the host and the device, in one place for the run, the simulated
// device and the tests.

#include <array>
#include <cstdint>

namespace kerno {

// From the device: XON lets the stream go on (and closes an upload), XOFF pauses it. The host
// echoes the device's closing XON bytes.
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;

// The host announces an image with this frame until the device answers.
using AnnounceFrame = std::array<std::uint8_t, 6>;

// 55 AA 55, then the low 24 bits of the size, most significant byte first.
constexpr AnnounceFrame MakeAnnounceFrame(std::uint32_t size) {
  return {0x55,
          0xAA,
          0x55,
          static_cast<std::uint8_t>(size >> 16),
          static_cast<std::uint8_t>(size >> 8),
          static_cast<std::uint8_t>(size)};
}

// The image goes out raw, in chunks of at most this many bytes.
inline constexpr std::uint32_t kChunkSize = 64;

// After the last image byte the device sends this many XON bytes; the host echoes one XON per
// poll once it has counted kXonEchoFrom of them.
inline constexpr int kClosingXonCount = 50;
inline constexpr int kXonEchoFrom = 10;

// The device's report of what it received: its length (24 bits) and its CRC-32, big-endian.
inline constexpr std::uint32_t kReportSize = 7;
using ReportBytes = std::array<std::uint8_t, kReportSize>;

struct Report {
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
};

// Only the low 24 bits of the length fit the report.
constexpr ReportBytes EncodeReport(Report report) {
  return {static_cast<std::uint8_t>(report.length >> 16), static_cast<std::uint8_t>(report.length >> 8),
          static_cast<std::uint8_t>(report.length),       static_cast<std::uint8_t>(report.crc >> 24),
          static_cast<std::uint8_t>(report.crc >> 16),    static_cast<std::uint8_t>(report.crc >> 8),
          static_cast<std::uint8_t>(report.crc)};
}

constexpr Report DecodeReport(const ReportBytes& bytes) {
  return {static_cast<std::uint32_t>(bytes[0]) << 16 | static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2],
          static_cast<std::uint32_t>(bytes[3]) << 24 | static_cast<std::uint32_t>(bytes[4]) << 16 |
              static_cast<std::uint32_t>(bytes[5]) << 8 | bytes[6]};
}

}  // namespace kerno
