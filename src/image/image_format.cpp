/*
 * Maps a file name's extension to the format the image is read in, and gives each format a JSON
 * key and a name for sentences. The extension is lowered one byte at a time, so only ASCII letters
 * change case.
 */
#include "image/image_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kerno {

ImageFormat FormatOfName(const std::filesystem::path& path) {
  const std::u8string extension = path.extension().u8string();
  std::string lower(extension.begin(), extension.end());
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (lower == ".hex") {
    return ImageFormat::IntelHex;
  }
  constexpr std::array<const char*, 5> kSRecordExtensions = {".srec", ".s19", ".s28", ".s37", ".mot"};
  // The whole extension must match: "firmware.s19.bak" has the extension ".bak" and is read as
  // raw.
  if (std::find(kSRecordExtensions.begin(), kSRecordExtensions.end(), lower) != kSRecordExtensions.end()) {
    return ImageFormat::SRecord;
  }
  return ImageFormat::Raw;
}

const char* FormatKey(ImageFormat format) {
  switch (format) {
    case ImageFormat::IntelHex:
      return "intel_hex";
    case ImageFormat::SRecord:
      return "s_record";
    case ImageFormat::Raw:
      // Raw leaves the switch, so the fallback name after it also answers any value the switch
      // does not list.
      break;
  }
  return "bin";
}

const char* FormatTitle(ImageFormat format) {
  switch (format) {
    case ImageFormat::IntelHex:
      return "Intel HEX";
    case ImageFormat::SRecord:
      return "S-record";
    case ImageFormat::Raw:
      break;
  }
  return "binary";
}

}  // namespace kerno
