/*
 * The Win32 entry points. They guard start-up with a stop box captioned by the executable's file
 * name, build the main window and the About box, and run the main message loop. In that loop the
 * form dispatches each message and does idle work whenever the queue has just run empty.
 */
#include "app/win32/kerno_application.hpp"

#include <windows.h>
#include <commctrl.h>

#include <filesystem>

#include "app/win32/about_box.hpp"
#include "platform/win32_wide_text.hpp"
#include "ui/win32/kerno_form.hpp"
#include "ui/win32/message_box.hpp"

namespace kerno::win32 {

int RunStartUp(const std::function<int()>& start_up) {
  return GuardStartUp(start_up, [](const char* text) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring file_name = std::filesystem::path(path).filename().wstring();
    ShowMessageBox(file_name, Utf16FromUtf8(text), MB_ICONSTOP);
  });
}

int RunApplication() {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  TKernoForm KernoForm;
  // Declared after the form, so it is destroyed first.
  TAboutBox AboutBox;
  KernoForm.SetAboutBox(AboutBox);
  RunMessageLoop(KernoForm);
  return 0;
}

void RunMessageLoop(TKernoForm& form) {
  MSG message;
  // Ends on WM_QUIT, where the result is 0, and on an error, where it is -1.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    form.Dispatch(message);
    // PM_NOREMOVE only looks, so Idle runs once after each burst of messages, when nothing else is
    // waiting.
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) == FALSE) {
      form.Idle();
    }
  }
}

}  // namespace kerno::win32
