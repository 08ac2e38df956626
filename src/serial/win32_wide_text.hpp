#pragma once

#include <string>
#include <string_view>

namespace kerno::win32 {

// The rest of the program keeps its texts in UTF-8; the Win32 calls take and give UTF-16.
std::wstring Utf16FromUtf8(std::string_view utf8);
// Port names come as UTF-8 from the window and in the ANSI code page from a console's argv; a
// text that is not valid UTF-8 is taken as ANSI.
std::wstring Utf16FromUtf8OrAnsi(std::string_view text);
std::string Utf8FromUtf16(std::wstring_view utf16);

}  // namespace kerno::win32
