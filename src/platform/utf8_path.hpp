#pragma once

#include <filesystem>
#include <string>

namespace kerno {

// A path as UTF-8 text, for people to read.
std::string PathText(const std::filesystem::path& path);

// The path that UTF-8 text names. The program keeps names in UTF-8 on every system; a path made
// from plain chars would be read in the ANSI code page on Windows.
std::filesystem::path PathFromUtf8(const std::string& text);

}  // namespace kerno
