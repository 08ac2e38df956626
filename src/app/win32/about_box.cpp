#include "app/win32/about_box.hpp"

#include <stdexcept>

#include "ui/win32/graphite_theme.hpp"
#include "ui/win32/system_control.hpp"

namespace kerno {
namespace {

constexpr wchar_t kWindowClass[] = L"TAboutBox";
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;
constexpr int kPanel1 = 100;
constexpr int kFontHeight120Dpi = 14;

// The box was laid out at 120 pixels per inch and the program declares no DPI awareness, so its
// pixels are those of a 96-dpi screen: four fifths, to the nearest pixel.
constexpr int From120Dpi(int pixels) { return (pixels * 96 + 60) / 120; }

RECT From120Dpi(int left, int top, int width, int height) {
  const int x = From120Dpi(left);
  const int y = From120Dpi(top);
  return RECT{x, y, x + From120Dpi(width), y + From120Dpi(height)};
}

// Keeps every other window of the program from taking input while a modal box is up.
BOOL CALLBACK DisableOther(HWND window, LPARAM box) {
  if (window != reinterpret_cast<HWND>(box) && ::IsWindowVisible(window) != FALSE &&
      ::IsWindowEnabled(window) != FALSE) {
    ::EnableWindow(window, FALSE);
    ::SetPropW(window, L"KernoDisabledByModal", reinterpret_cast<HANDLE>(1));
  }
  return TRUE;
}

BOOL CALLBACK EnableAgain(HWND window, LPARAM) {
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
  RECT frame{0, 0, From120Dpi(367), From120Dpi(268)};
  ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  CreateOwnedWindow(ex_style, kWindowClass, L"About", style,
                    RECT{0, 0, frame.right - frame.left, frame.bottom - frame.top}, nullptr, 0);
  font_ = ::CreateFontW(-From120Dpi(kFontHeight120Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        L"MS Sans Serif");

  Panel1.Create(Handle(), From120Dpi(10, 10, 346, 198), kPanel1);
  HWND panel = Panel1.Handle();
  const auto add = [this](HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD control_style, RECT place,
                          int id) {
    return win32::CreateSystemControl(parent, class_name, text, control_style, place, id, font_);
  };
  const DWORD label = SS_LEFTNOWORDWRAP | SS_NOPREFIX;
  OKButton = add(Handle(), L"Button", L"OK", BS_OWNERDRAW | WS_TABSTOP, From120Dpi(148, 219, 80, 41), IDOK);
  win32::graphite::StylePushButton(OKButton);
  ProgramIcon = add(panel, L"Static", L"", SS_LEFT, From120Dpi(10, 10, 80, 70), 0);
  ProductName = add(panel, L"Static", L"Product Name", label, From120Dpi(108, 20, 86, 16), 0);
  Version = add(panel, L"Static", L"Version", label, From120Dpi(108, 49, 46, 16), 0);
  Copyright = add(panel, L"Static", L"Copyright", label, From120Dpi(10, 98, 57, 16), 0);
  // Word wrap on.
  Comments = add(panel, L"Static", L"Comments", SS_LEFT | SS_NOPREFIX, From120Dpi(10, 128, 64, 16), 0);
}

TAboutBox::~TAboutBox() {
  if (Handle() != nullptr) {
    ::DestroyWindow(Handle());
  }
  ::DeleteObject(font_);
}

int TAboutBox::ShowModal() {
  RECT frame;
  ::GetWindowRect(Handle(), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(Handle(), HWND_TOP, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
  // Above the window it was opened from, for as long as it is up.
  HWND opener = ::GetActiveWindow();
  ::SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(opener));
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableOther, reinterpret_cast<LPARAM>(Handle()));
  modal_result_ = 0;
  ::ShowWindow(Handle(), SW_SHOW);
  ::SetFocus(OKButton);

  MSG message;
  while (modal_result_ == 0) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got <= 0) {
      // The program is ending: the main loop must see the quit too.
      if (got == 0) {
        ::PostQuitMessage(static_cast<int>(message.wParam));
      }
      modal_result_ = kModalCancel;
      break;
    }
    if (::IsDialogMessageW(Handle(), &message) == FALSE) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  ::EnumThreadWindows(::GetCurrentThreadId(), EnableAgain, 0);
  ::ShowWindow(Handle(), SW_HIDE);
  ::SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, 0);
  if (opener != nullptr) {
    ::SetActiveWindow(opener);
  }
  return modal_result_;
}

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
      return MAKELRESULT(IDOK, DC_HASDEFID);
    case WM_CLOSE:
      Finish(kModalCancel);
      return 0;
    default:
      return win32::graphite::DefaultThemedProc(Handle(), message, wparam, lparam);
  }
}

}  // namespace kerno
