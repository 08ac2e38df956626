/*
 * Windows GUI entry point: ignores its arguments and runs the application under the start-up
 * guard.
 */
#include <windows.h>

#include "app/win32/kerno_application.hpp"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/, int /*show*/) {
  return kerno::win32::RunStartUp(kerno::win32::RunApplication);
}
