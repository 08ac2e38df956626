#pragma once

#include <cstdint>
#include <string>

#include "image/firmware_image.hpp"

namespace kerno {

// A count with its digits in groups of three, set apart by spaces: "49 152", "1 024", "512".
std::string DigitGroups(std::uint64_t count);

// What was built from a HEX or S-record file, in one sentence: "Intel HEX: 49 152 bytes from
// 0x08000000 to 0x0800BFFF, 1 024 of them filled with 0xFF". Empty for a raw image, which is the
// file as it stands.
std::string ImageSummary(const FirmwareImage& image);

}  // namespace kerno
