#include "app/win32/about_box.hpp"

#include <stdexcept>

#include "ui/win32/graphite_theme.hpp"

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
  if (window != reinterpret_cast<HWND>(box) && ::IsWindowVisible(window) != FALSE && ::IsWindowEnabled(window) != FALSE) {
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
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  if (::GetClassInfoExW(instance, kWindowClass, &window_class) == FALSE) {
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = win32::graphite::SurfaceBrush();
    window_class.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&window_class) == 0) {
      throw std::runtime_error("the About box's class cannot be registered");
    }
  }
  // A fixed dialog frame with a close box and no minimise or maximise box.
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME;
  RECT frame{0, 0, From120Dpi(367), From120Dpi(268)};
  ::AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  ::CreateWindowExW(ex_style, kWindowClass, L"About", style, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                    nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    throw std::runtime_error("the About box cannot be created");
  }
  font_ = ::CreateFontW(-From120Dpi(kFontHeight120Dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        L"MS Sans Serif");

  Panel1.Create(window_, From120Dpi(10, 10, 346, 198), kPanel1);
  HWND panel = Panel1.Handle();
  OKButton = AddControl(window_, L"Button", L"OK", BS_OWNERDRAW | WS_TABSTOP, From120Dpi(148, 219, 80, 41), IDOK);
  ProgramIcon = AddControl(panel, L"Static", L"", SS_LEFT, From120Dpi(10, 10, 80, 70), 0);
  ProductName = AddControl(panel, L"Static", L"Product Name", SS_LEFTNOWORDWRAP | SS_NOPREFIX,
                           From120Dpi(108, 20, 86, 16), 0);
  Version = AddControl(panel, L"Static", L"Version", SS_LEFTNOWORDWRAP | SS_NOPREFIX, From120Dpi(108, 49, 46, 16), 0);
  Copyright =
      AddControl(panel, L"Static", L"Copyright", SS_LEFTNOWORDWRAP | SS_NOPREFIX, From120Dpi(10, 98, 57, 16), 0);
  Comments = AddControl(panel, L"Static", L"Comments", SS_LEFT | SS_NOPREFIX, From120Dpi(10, 128, 64, 16), 0);
}

TAboutBox::~TAboutBox() {
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
  }
  ::DeleteObject(font_);
}

HWND TAboutBox::AddControl(HWND parent, const wchar_t* class_name, const wchar_t* text, DWORD style,
                           const RECT& place, int id) {
  HWND control = ::CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                   nullptr);
  if (control == nullptr) {
    throw std::runtime_error("a control of the About box cannot be created");
  }
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

int TAboutBox::ShowModal() {
  RECT frame;
  ::GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  ::SetWindowPos(window_, HWND_TOP, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE);
  // Above the window it was opened from, for as long as it is up.
  HWND opener = ::GetActiveWindow();
  ::SetWindowLongPtrW(window_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(opener));
  ::EnumThreadWindows(::GetCurrentThreadId(), DisableOther, reinterpret_cast<LPARAM>(window_));
  modal_result_ = 0;
  ::ShowWindow(window_, SW_SHOW);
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
    if (::IsDialogMessageW(window_, &message) == FALSE) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }

  ::EnumThreadWindows(::GetCurrentThreadId(), EnableAgain, 0);
  ::ShowWindow(window_, SW_HIDE);
  ::SetWindowLongPtrW(window_, GWLP_HWNDPARENT, 0);
  if (opener != nullptr) {
    ::SetActiveWindow(opener);
  }
  return modal_result_;
}

void TAboutBox::Finish(int result) { modal_result_ = result; }

LRESULT CALLBACK TAboutBox::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* box = static_cast<TAboutBox*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    box->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
  }
  auto* box = reinterpret_cast<TAboutBox*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (box == nullptr) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    box->window_ = nullptr;
  }
  return box->HandleMessage(message, wparam, lparam);
}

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
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return win32::graphite::ControlColours(message, reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_DRAWITEM:
      win32::graphite::DrawPushButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    default:
      return ::DefWindowProcW(window_, message, wparam, lparam);
  }
}

}  // namespace kerno
