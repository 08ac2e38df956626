#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kerno {

// The announce frame carries 24 bits of length, so an image must stay below this size.
inline constexpr std::uint64_t kMaxImageSize = 1U << 24;

// A loaded image is immutable and shared: a run keeps its own reference, so a later load can
// never free or change the bytes being sent.
struct FirmwareImage {
  std::string name;  // bare file name, for display (UTF-8)
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint32_t crc = 0;

  const std::uint8_t* data() const { return bytes->data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes->size()); }
};

enum class LoadFailure { NotFound, NotPermitted, NotAFile, TooLarge, ReadFailed, Changed };

struct LoadError {
  LoadFailure kind;
  std::string message;  // one line, names the file and the cause (UTF-8)
};

using LoadResult = std::variant<FirmwareImage, LoadError>;

// Reads the whole file as raw bytes. Either every byte of the file was read, or it is an error:
// no byte that was not read from the file ever ends up in an image. A path, not text, so that a
// Windows file name that the ANSI code page cannot spell is opened all the same.
LoadResult LoadFirmwareFile(const std::filesystem::path& path);

// A path as UTF-8 text, for people to read.
std::string PathText(const std::filesystem::path& path);

// The path that UTF-8 text names. The program keeps names in UTF-8 on every system; a path made
// from plain chars would be read in the ANSI code page on Windows.
std::filesystem::path PathFromUtf8(const std::string& text);

// The part of a path after its last directory (or drive) delimiter.
std::string BareFileName(const std::string& path);

}  // namespace kerno
