#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "image/image_format.hpp"
#include "image/record_fault.hpp"

namespace kerno {

// The announce frame carries 24 bits of length, so an image must stay below this size.
inline constexpr std::uint64_t kMaxImageSize = 1U << 24;

// A loaded image is immutable and shared: a run keeps its own reference, so a later load can
// never free or change the bytes being sent.
struct FirmwareImage {
  std::string name;  // bare file name, for display (UTF-8)
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint32_t crc = 0;
  // How the bytes came from the file: as they stand, or built from address records; then the
  // address of the first byte, and how many bytes the gaps between records took, filled with
  // `fill`.
  ImageFormat format = ImageFormat::Raw;
  std::uint32_t base_address = 0;
  std::uint32_t filled = 0;
  std::uint8_t fill = 0xFF;

  const std::uint8_t* data() const { return bytes->data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes->size()); }
};

enum class LoadFailure { NotFound, NotPermitted, NotAFile, TooLarge, ReadFailed, Changed, BadRecord };

struct LoadError {
  LoadFailure kind;
  std::string message;  // one line, names the file and the cause (UTF-8)
  RecordFault record;   // the record that is refused, for BadRecord
};

using LoadResult = std::variant<FirmwareImage, LoadError>;

struct LoadOptions {
  std::optional<ImageFormat> format;  // none: the format that the file's extension names
  std::uint8_t fill = 0xFF;           // the gaps of a built image: the value of erased flash
};

// Reads the whole file: a raw file as its bytes, a HEX or S-record file into the image its
// records build, every record checked. Either the image holds what the file says, or it is an
// error: no byte that was not read from the file, or filled into a gap between its records, ever
// ends up in an image. A path, not text, so that a Windows file name that the ANSI code page
// cannot spell is opened all the same.
LoadResult LoadFirmwareFile(const std::filesystem::path& path, const LoadOptions& options = {});

// The part of a path after its last directory (or drive) delimiter.
std::string BareFileName(const std::string& path);

}  // namespace kerno
