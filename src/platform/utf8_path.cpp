/*
 * Converts between paths and UTF-8 strings by copying char8_t units to char, and back, unchanged.
 */
#include "platform/utf8_path.hpp"

namespace kerno {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace kerno
