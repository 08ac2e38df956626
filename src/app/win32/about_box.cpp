/*
 * Builds the Win32 About box from the shared layout constants and runs it as a modal window with
 * its own message loop. The constructor registers the class, creates a frame sized so that the
 * client area matches the layout, and creates the font and the child controls, most of them on a
 * bevelled panel. ShowModal centres the box and owns it to the active window. It disables the
 * thread's other enabled windows and pumps messages until HandleMessage sets a result. Then it
 * re-enables those windows and hides the box, so the same box can be shown again.
 */
#include "app/win32/about_box.hpp"

#include <stdexcept>

#include "platform/win32_wide_text.hpp"
#include "ui/about_box_layout.hpp"
#include "ui/win32/graphite_theme.hpp"
#include "ui/win32/system_control.hpp"

namespace kerno {
namespace {

constexpr wchar_t kWindowClass[] = L"TAboutBox";
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;
constexpr int kPanel1Id = 100;
using namespace about_box_layout;

// The program declares no DPI awareness, so the layout's pixels are those of a 96-dpi screen.
RECT Place(const Box& box) { return RECT{box.left, box.top, box.left + box.width, box.top + box.height}; }

// Keeps every other window of the program from taking input while a modal box is up.
BOOL CALLBACK DisableOther(HWND window, LPARAM box) {
  // The property marks the windows this box disabled, so EnableAgain turns on only those and
  // leaves windows that were already disabled alone.
  if (window != reinterpret_cast<HWND>(box) && ::IsWindowVisible(window) != FALSE &&
      ::IsWindowEnabled(window) != FALSE) {
    ::EnableWindow(window, FALSE);
    ::SetPropW(window, L"KernoDisabledByModal", reinterpret_cast<HANDLE>(1));
  }
  // TRUE keeps the enumeration going over every window of the thread.
  return TRUE;
}

BOOL CALLBACK EnableAgain(HWND window, LPARAM) {
  // RemovePropW returns non-null only for a window that DisableOther marked, and it clears the
  // mark in the same step.
  if (::RemovePropW(window, L"KernoDisabledByModal") != nullptr) {
    ::EnableWindow(window, TRUE);
  }
  return TRUE;
}

}  // namespace

TAboutBox::TAboutBox() {
  RegisterClassOnce(kWindowClass, win32::graphite::SurfaceBrush());
  // A fixed dialog frame with a close box and no minimise or maximise box.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME;
  // AdjustWindowRectEx grows this rectangle by the caption and the frame, so the client area comes
  // out exactly kClientWidth by kClientHeight.
  RECT frame{0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  CreateOwnedWindow(ex_style, kWindowClass, win32::Utf16FromUtf8(kCaption).c_str(), style,
                    RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top}, nullptr, 0);
  // A negative height asks for a character height in pixels, matching the layout's pixel sizes;
  // the destructor deletes the font after the window and its controls are gone.
  font_ = ::CreateFontW(-kFontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        win32::Utf16FromUtf8(kFontName).c_str());

  Panel1.Create(Handle(), Place(kPanel1), kPanel1Id);
  HWND panel = Panel1.Handle();
  const auto add = [this](HWND parent, const wchar_t* class_name, const char* text, DWORD control_style,
                          const Box& place, int id) {
    return win32::CreateSystemControl(parent, class_name, win32::Utf16FromUtf8(text).c_str(), control_style,
                                      Place(place), id, font_);
  };
  const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  // With IDOK as its id, a click sends the same WM_COMMAND that Enter produces through
  // IsDialogMessageW.
  OKButton = add(Handle(), L"Button", kOKButton.caption, BS_OWNERDRAW | WS_TABSTOP, kOKButton.place, IDOK);
  win32::graphite::StylePushButton(OKButton);
  ProgramIcon = add(panel, L"Static", "", SS_LEFT, kProgramIcon, 0);
  ProductName = add(panel, L"Static", kProductName.caption, label, kProductName.place, 0);
  Version = add(panel, L"Static", kVersion.caption, label, kVersion.place, 0);
  Copyright = add(panel, L"Static", kCopyright.caption, label, kCopyright.place, 0);
  // Word wrap on.
  Comments = add(panel, L"Static", kComments.caption, SS_LEFT | SS_NOPREFIX, kComments.place, 0);
}

// The window goes first, so no control still uses the font when it is deleted.
TAboutBox::~TAboutBox() {
  if (Handle() != nullptr) {
    ::DestroyWindow(Handle());
  }
  ::DeleteObject(font_);
}

int TAboutBox::ShowModal() {
  RECT frame;
  ::GetWindowRect(Handle(), &frame);
  // The outer frame size centres the box on the screen: on a 1920-pixel-wide screen a 400-pixel
  // box gets x = (1920 - 400) / 2 = 760.
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(Handle(), HWND_TOP, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
  // Above the window it was opened from, for as long as it is up.
  HWND opener = ::GetActiveWindow();
  ::SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(opener));
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableOther, reinterpret_cast<LPARAM>(Handle()));
  // Reset on each call; otherwise a box shown a second time would return the previous result at
  // once.
  modal_result_ = 0;
  ::ShowWindow(Handle(), SW_SHOW);
  ::SetFocus(OKButton);

  MSG message;
  while (modal_result_ == 0) {
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; either ends the modal loop.
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the main loop must see the quit too.
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
      }
      // A box cut short this way reports Cancel.
      modal_result_ = kModalCancel;
      break;
    }
    // Gives the box dialog keys: Tab moves the focus, and Enter becomes IDOK through DM_GETDEFID.
    if (::IsDialogMessageW(Handle(), &message) == FALSE) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  ::EnumThreadWindows(::GetCurrentThreadId(), EnableAgain, 0);
  ::ShowWindow(Handle(), SW_HIDE);
  ::SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, 0);
  // Without an active window at the start, there is none to give activation back to.
  if (opener != nullptr) {
    ::SetActiveWindow(opener);
  }
  return modal_result_;
}

// Only records the result; ShowModal's loop sees it after the current message is dispatched and
// then stops.
void TAboutBox::Finish(int result) { modal_result_ = result; }

LRESULT TAboutBox::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // Enter and the OK button send IDOK; Escape sends IDCANCEL, which nothing answers.
      if (LOWORD(wparam) == IDOK) {
        Finish(kModalOk);
      }
      return 0;
    case DM_GETDEFID:
      // Names OK as the default button, which IsDialogMessageW presses on Enter.
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CLOSE:
      // The close box ends the loop with Cancel. The message is not passed on, so the window is
      // not destroyed and can be shown again.
      Finish(kModalCancel);
      return 0;
    default:
      return win32::graphite::DefaultThemedProc(Handle(), message, wparam, lparam);
  }
}

}  // namespace kerno
