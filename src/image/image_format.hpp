#pragma once

#include <filesystem>

namespace kerno {

// How a firmware file holds its image: the bytes as they stand, or text records that say which
// bytes go at which address.
enum class ImageFormat { Raw, IntelHex, SRecord };

// The format a file's extension names, whatever its case: .hex for Intel HEX; .srec, .s19, .s28,
// .s37 and .mot for S-records; every other name is raw.
ImageFormat FormatOfName(const std::filesystem::path& path);

// The format as JSON names it: "bin", "intel_hex", "s_record".
const char* FormatKey(ImageFormat format);

// The format as a sentence names it: "binary", "Intel HEX", "S-record".
const char* FormatTitle(ImageFormat format);

}  // namespace kerno
