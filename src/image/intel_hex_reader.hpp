#pragma once

#include <cstdint>
#include <istream>

#include "image/record_file.hpp"

namespace kerno {

// Builds the image that Intel HEX text describes: data records (00) at the address that the
// extended segment (02) or extended linear (04) record before them sets, ended by the end-of-file
// record (01). Start addresses (03, 05) say where a program begins; the device has no use for
// them. Every record's checksum is checked.
BuildResult ReadIntelHex(std::istream& text, std::uint8_t fill);

}  // namespace kerno
