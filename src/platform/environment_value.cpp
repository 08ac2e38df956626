#include "platform/environment_value.hpp"

#include <cstdlib>

#ifdef _WIN32
#include "platform/win32_wide_text.hpp"
#endif

namespace kerno {

std::string EnvironmentValueOr(const char* name, const std::string& fallback) {
#ifdef _WIN32
  // The narrow environment is in the ANSI code page, which cannot spell every file name.
  const wchar_t* value = ::_wgetenv(win32::Utf16FromUtf8(name).c_str());
  return value != nullptr && *value != L'\0' ? win32::Utf8FromUtf16(value) : fallback;
#else
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
#endif
}

}  // namespace kerno
