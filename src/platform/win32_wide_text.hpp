#pragma once

#include <string>
#include <string_view>

namespace kerno::win32 {

// The rest of the program keeps its texts in UTF-8; the Win32 calls take and give UTF-16.
std::wstring Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::wstring_view utf16);

}  // namespace kerno::win32
