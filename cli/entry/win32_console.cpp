#include "cli/entry/win32_console.hpp"

#include <windows.h>

#include <cstdlib>

namespace kerno::cli {
namespace {

// The console's output code page as the program found it. The console is the user's and
// outlives the program: what runs in it next must print as before.
UINT found_output_code_page = 0;

void RestoreOutputCodePage() { ::SetConsoleOutputCP(found_output_code_page); }

void EnableEscapeSequences(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !::GetConsoleMode(handle, &mode)) {
    return;
  }
  // Refused by a console that predates the mode: the lines then show as they always did.
  ::SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

void PrepareConsole() {
  // 0 when the program has no console.
  found_output_code_page = ::GetConsoleOutputCP();
  if (found_output_code_page != 0 && found_output_code_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreOutputCodePage);
  }
  EnableEscapeSequences(STD_OUTPUT_HANDLE);
  EnableEscapeSequences(STD_ERROR_HANDLE);
}

}  // namespace kerno::cli
