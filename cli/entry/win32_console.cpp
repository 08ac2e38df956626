#include "cli/entry/win32_console.hpp"

#include <windows.h>

namespace kerno::cli {
namespace {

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
  ::SetConsoleOutputCP(CP_UTF8);
  EnableEscapeSequences(STD_OUTPUT_HANDLE);
  EnableEscapeSequences(STD_ERROR_HANDLE);
}

}  // namespace kerno::cli
