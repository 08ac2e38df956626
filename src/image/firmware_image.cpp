#include "image/firmware_image.hpp"

#include "image/crc32.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace kerno {
namespace {

LoadError Failure(LoadFailure kind, const std::filesystem::path& path, const std::string& cause) {
  return LoadError{kind, "cannot load '" + PathText(path) + "': " + cause};
}

LoadError FailureFromErrno(const std::filesystem::path& path, int error) {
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

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string BareFileName(const std::string& path) {
  const auto delimiter = path.find_last_of("/\\:");
  return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

LoadResult LoadFirmwareFile(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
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

  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return FailureFromErrno(path, errno != 0 ? errno : EIO);
  }
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  file.seekg(0, std::ios::beg);
  if (length < 0 || !file) {
    return Failure(LoadFailure::ReadFailed, path, "its length cannot be read");
  }
  if (static_cast<std::uint64_t>(length) >= kMaxImageSize) {
    return Failure(LoadFailure::TooLarge, path,
                   std::to_string(length) + " bytes; an image must be smaller than 16 MiB (" +
                       std::to_string(kMaxImageSize) + " bytes)");
  }

  auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(length));
  file.read(reinterpret_cast<char*>(bytes->data()), length);
  const std::streamsize got = file.gcount();
  if (got != length) {
    return Failure(LoadFailure::Changed, path,
                   "the file changed while it was read (" + std::to_string(got) + " of " +
                       std::to_string(length) + " bytes)");
  }
  // A file that grew under us is not the file whose length we took.
  if (file.peek() != std::char_traits<char>::eof()) {
    return Failure(LoadFailure::Changed, path, "the file grew while it was read");
  }

  FirmwareImage image;
  image.name = BareFileName(PathText(path));
  image.crc = CalcCRC32(bytes->data(), static_cast<std::uint32_t>(bytes->size()));
  image.bytes = std::move(bytes);
  return image;
}

}  // namespace kerno
