/*
 * Converts text between UTF-8 and the UTF-16 that Win32 calls use, falling back to the ANSI code
 * page for text that is not valid UTF-8. Each conversion first asks the system for the output
 * length, then converts into a buffer of exactly that size.
 */
#include "serial/win32_wide_text.hpp"

#include <windows.h>

namespace kerno::win32 {
namespace {

// Empty when `text` is not valid in `code_page` and `flags` ask for that to be checked.
std::wstring Widen(std::string_view text, UINT code_page, DWORD flags) {
  if (text.empty()) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  // With no output buffer the call returns the needed length; zero means it failed, which gives an
  // empty result.
  const int length = ::MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    ::MultiByteToWideChar(code_page, flags, text.data(), size, wide.data(), length);
  }
  return wide;
}

}  // namespace

std::wstring Utf16FromUtf8(std::string_view utf8) { return Widen(utf8, CP_UTF8, 0); }

std::wstring Utf16FromUtf8OrAnsi(std::string_view text) {
  std::wstring wide = Widen(text, CP_UTF8, MB_ERR_INVALID_CHARS);
  // Invalid UTF-8 makes the strict pass return empty, so the text is read as ANSI instead.
  return wide.empty() ? Widen(text, CP_ACP, 0) : wide;
}

std::string Utf8FromUtf16(std::wstring_view utf16) {
  if (utf16.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf16.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
  }
  return utf8;
}

}  // namespace kerno::win32
