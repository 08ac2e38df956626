#pragma once

#include <cstdint>
#include <istream>

#include "image/record_file.hpp"

namespace kerno {

// Builds the image that S-records describe: the data of S1, S2 and S3 records (16-, 24- and
// 32-bit addresses), after an optional S0 header, checked against an S5 or S6 count when there is
// one, ended by an S7, S8 or S9 record. Every record's checksum is checked.
BuildResult ReadSRecords(std::istream& text, std::uint8_t fill);

}  // namespace kerno
