/*
 * Loads a firmware file into a shared, immutable byte image, or returns one typed error whose
 * message names the file. LoadFirmwareFile first checks that the path is an existing regular file
 * and opens it. It then takes the format from the options or the file name, and reads the bytes as
 * they stand or builds them from Intel HEX or S-records with the gap fill. Only an image that was
 * loaded whole gets its display name and CRC-32. Each failing step returns at once, so an error
 * never comes with a partial image.
 */
#include "image/firmware_image.hpp"

#include "image/crc32.hpp"
#include "image/intel_hex_reader.hpp"
#include "image/srecord_reader.hpp"
#include "platform/utf8_path.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kerno {
namespace {

LoadError Failure(LoadFailure kind, const std::filesystem::path& path, const std::string& cause) {
  return LoadError{kind, "cannot load '" + PathText(path) + "': " + cause, {}};
}

LoadError RecordFailure(const std::filesystem::path& path, const RecordFault& fault) {
  LoadError error = Failure(LoadFailure::BadRecord, path, "line " + std::to_string(fault.line) + ": " + fault.detail);
  error.record = fault;
  return error;
}

LoadError FailureFromErrno(const std::filesystem::path& path, int error) {
  // Only a missing file and refused permission get their own kinds; every other code becomes
  // ReadFailed with the system's text.
  switch (error) {
    case ENOENT:
      return Failure(LoadFailure::NotFound, path, "no such file");
    case EACCES:
    case EPERM:
      return Failure(LoadFailure::NotPermitted, path, "permission denied");
    default:
      return Failure(LoadFailure::ReadFailed, path, std::strerror(error));
  }
}

// The file exists, is a regular file, and opens for reading; or why not.
std::optional<LoadError> Unreadable(const std::filesystem::path& path, std::ifstream& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // A lookup error passes on its own code; a path with no entry and no error code counts as
  // ENOENT.
  if (ec || !fs::exists(status)) {
    return FailureFromErrno(path, ec ? ec.value() : ENOENT);
  }
  if (fs::is_directory(status)) {
    return Failure(LoadFailure::NotAFile, path, "it is a folder, not a file");
  }
  // A device or a pipe has no length to announce, and reading one may never end.
  if (!fs::is_regular_file(status)) {
    return Failure(LoadFailure::NotAFile, path, "not a regular file");
  }
  // Cleared so that a value left over from earlier is not blamed; an open that fails without
  // setting errno is reported as EIO.
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file) {
    return FailureFromErrno(path, errno != 0 ? errno : EIO);
  }
  return std::nullopt;
}

LoadResult RawImage(const std::filesystem::path& path, std::ifstream& file) {
  // Seeks to the end to take the length, then goes back to the start for the read.
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  file.seekg(0, std::ios::beg);
  if (length < 0 || !file) {
    return Failure(LoadFailure::ReadFailed, path, "its length cannot be read");
  }
  // The limit is exclusive: a file of exactly 16777216 bytes is refused, and one byte less is
  // accepted.
  if (static_cast<std::uint64_t>(length) >= kMaxImageSize) {
    return Failure(LoadFailure::TooLarge, path,
                   std::to_string(length) + " bytes; an image must be smaller than 16 MiB (" +
                       std::to_string(kMaxImageSize) + " bytes)");
  }

  // Sized to the full length up front and filled by a single read.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(length));
  file.read(reinterpret_cast<char*>(bytes->data()), length);
  const std::streamsize got = file.gcount();
  // Fewer bytes than the length means the file shrank after its length was taken.
  if (got != length) {
    return Failure(LoadFailure::Changed, path,
                   "the file changed while it was read (" + std::to_string(got) + " of " + std::to_string(length) +
                       " bytes)");
  }
  // A file that grew under us is not the file whose length we took.
  if (file.peek() != std::char_traits<char>::eof()) {
    // Reached when a byte is still there after the announced length was read.
    return Failure(LoadFailure::Changed, path, "the file grew while it was read");
  }
  FirmwareImage image;
  image.bytes = std::move(bytes);
  return image;
}

LoadResult BuiltFromRecords(const std::filesystem::path& path, std::ifstream& file, ImageFormat format,
                            std::uint8_t fill) {
  // Every format but IntelHex is read as S-records; Raw never reaches this point.
  BuildResult built = format == ImageFormat::IntelHex ? ReadIntelHex(file, fill) : ReadSRecords(file, fill);
  // A read that failed looks to the reader like a file cut short.
  if (file.bad()) {
    return Failure(LoadFailure::ReadFailed, path, "the file cannot be read to its end");
  }
  // The variant holds either a fault or an image, so a refused record leaves no bytes behind.
  if (const auto* fault = std::get_if<RecordFault>(&built)) {
    return RecordFailure(path, *fault);
  }
  BuiltImage& records = std::get<BuiltImage>(built);
  FirmwareImage image;
  image.format = format;
  image.base_address = records.base_address;
  image.filled = records.filled;
  image.fill = fill;
  // Moved, not copied, into the shared buffer.
  image.bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(records.bytes));
  return image;
}

}  // namespace

std::string BareFileName(const std::string& path) {
  // A drive colon counts as well: "C:a.bin" gives "a.bin", and a path that ends in a delimiter
  // gives an empty name.
  const auto delimiter = path.find_last_of("/\\:");
  return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

LoadResult LoadFirmwareFile(const std::filesystem::path& path, const LoadOptions& options) {
  std::ifstream file;
  if (std::optional<LoadError> error = Unreadable(path, file)) {
    return *error;
  }
  // A format given in the options overrides the one the extension names.
  const ImageFormat format = options.format.value_or(FormatOfName(path));
  LoadResult loaded = format == ImageFormat::Raw ? RawImage(path, file)
                                                 : BuiltFromRecords(path, file, format, options.fill);
  if (auto* image = std::get_if<FirmwareImage>(&loaded)) {
    image->name = BareFileName(PathText(path));
    // The CRC covers the bytes as they will be sent, gap fill included, not the text of a record
    // file.
    image->crc = CalcCRC32(image->data(), image->size());
  }
  return loaded;
}

}  // namespace kerno
