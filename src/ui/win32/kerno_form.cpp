#include "ui/win32/kerno_form.hpp"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "protocol/announce_schedule.hpp"
#include "ui/form_layout.hpp"
#include "ui/win32/graphite_theme.hpp"
#include "ui/win32/message_box.hpp"
#include "ui/win32/modal_window.hpp"
#include "ui/win32/system_control.hpp"
#include "platform/win32_wide_text.hpp"
#include "ui/win32/window_border.hpp"

namespace kerno {
namespace {

using namespace form_layout;
using win32::Utf16FromUtf8;
using win32::Utf8FromUtf16;

constexpr wchar_t kWindowClass[] = L"TKernoForm";
constexpr int kStatusBarHeight = kStatusBar.place.height;
// How far the port list drops below its field.
constexpr int kPortListHeight = 160;
// Room beside an item's text in the dropped list.
constexpr int kPortItemPadding = 8;

// Control identifiers start above the dialog manager's IDOK and IDCANCEL, which Enter and
// Escape send to the window: the drawn buttons are no default push buttons, so Enter on one of
// them arrives as IDOK. Escape is not answered.
enum ControlId : int {
  kLabel1Id = 100,
  kLabel2Id,
  kLabel3Id,
  kShape1Id,
  kLabelCrcId,
  kLabelCrcFdId,
  kShape2Id,
  kShape3Id,
  kStatusBarId,
  kComboBoxPortId,
  kButtonOpenFileId,
  kEditFileNameId,
  kButtonStartId,
  kProgressBar1Id,
  kActivityIndicator1Id,
  kToggleSwitch1Id,
};

// The Tab key follows the order of creation, which the control identifiers keep. By TabStop.
constexpr int kTabStopIds[] = {kComboBoxPortId, kButtonOpenFileId, kEditFileNameId, kButtonStartId, kToggleSwitch1Id};

constexpr bool CreatedInTabOrder() {
  for (std::size_t stop = 1; stop < std::size(kTabOrder); ++stop) {
    if (kTabStopIds[static_cast<std::size_t>(kTabOrder[stop - 1])] >=
        kTabStopIds[static_cast<std::size_t>(kTabOrder[stop])]) {
      return false;
    }
  }
  return true;
}
static_assert(CreatedInTabOrder(), "the controls are created in the layout's tab order");

RECT Place(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

RECT Place(const Box& box) { return Place(box.left, box.top, box.width, box.height); }

std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

// How much room `text` takes in the control's font.
SIZE TextExtent(HWND control, const std::wstring& text) {
  HDC dc = ::GetDC(control);
  HGDIOBJ old_font = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  ::SelectObject(dc, old_font);
  ::ReleaseDC(control, dc);
  return extent;
}

// Labels grow with their text, so that a long count is never cut off.
void ShowLabelText(HWND label, const std::wstring& text) {
  ::SetWindowTextW(label, text.c_str());
  const SIZE extent = TextExtent(label, text);
  RECT place;
  ::GetWindowRect(label, &place);
  if (extent.cx > place.right - place.left) {
    ::SetWindowPos(label, nullptr, 0, 0, extent.cx, place.bottom - place.top, SWP_NOMOVE | SWP_NOZORDER);
  }
}

COLORREF ColourOf(IndicatorColour colour) {
  switch (colour) {
    case IndicatorColour::Lime:
      return RGB(0, 255, 0);
    case IndicatorColour::Red:
      return RGB(255, 0, 0);
    case IndicatorColour::Idle:
      break;
  }
  return ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
}

// The program's name as the system shows it in error boxes: the file name without extension.
std::wstring ApplicationTitle() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).stem().wstring();
}

// An exception must not unwind through the system's code that called the window procedure: it
// is shown and the program goes on, as from any other handler.
template <typename Handler>
void Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    win32::ShowMessageBox(ApplicationTitle(), Utf16FromUtf8(error.what()), MB_ICONERROR);
  } catch (...) {
    win32::ShowMessageBox(ApplicationTitle(), L"Unknown exception", MB_ICONERROR);
  }
}

std::filesystem::path ShowOpenFileDialog(HWND owner, const std::filesystem::path& folder) {
  std::wstring file(32768, L'\0');
  const std::wstring initial_folder = folder.wstring();
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrInitialDir = initial_folder.empty() ? nullptr : initial_folder.c_str();
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (::GetOpenFileNameW(&dialog) == FALSE) {
    return {};
  }
  file.resize(file.find(L'\0'));
  return std::filesystem::path(file);
}

HFONT StatusFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0) == FALSE) {
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  return ::CreateFontIndirectW(&metrics.lfStatusFont);
}

}  // namespace

TKernoForm::TKernoForm() : ToggleSwitch1(Utf16FromUtf8(kSwitchOnCaption), Utf16FromUtf8(kSwitchOffCaption)) {
  OpenDialog = [this](const std::filesystem::path& folder) { return ShowOpenFileDialog(Handle(), folder); };
  CreateFormWindow();
  CreateControls();
  // Files dropped on any control arrive here too: none of them takes files itself.
  ::DragAcceptFiles(Handle(), TRUE);
  // An exception from a creation or destruction handler is shown like one from any other; the
  // window is created or destroyed all the same.
  Guarded([this] { controller_.FormCreate(); });
  ::ShowWindow(Handle(), SW_SHOWNORMAL);
  ::UpdateWindow(Handle());
  ::SetFocus(ComboBox_Port);
  // The caret at the start, so that the beginning of the placeholder text shows.
  ::SendMessageW(ComboBox_Port, CB_SETEDITSEL, 0, MAKELPARAM(0, 0));
}

TKernoForm::~TKernoForm() {
  Guarded([this] { controller_.FormDestroy(); });
  if (Handle() != nullptr) {
    ::DestroyWindow(Handle());
  }
  ::DeleteObject(font_);
  ::DeleteObject(status_font_);
}

void TKernoForm::CreateFormWindow() {
  RegisterClassOnce(kWindowClass, win32::graphite::SurfaceBrush());
  // Centred on the desktop, the client area at its layout size.
  const DWORD style = win32::BorderWindowStyle(bsSingle) | WS_CLIPCHILDREN;
  RECT frame = Place(0, 0, kClientWidth, kClientHeight);
  ::AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  CreateOwnedWindow(0, kWindowClass, Utf16FromUtf8(kCaption).c_str(), style, Place(left, top, width, height), nullptr,
                    0);
  // The program's main icon when it has one; the system's otherwise.
  for (const auto& [kind, size] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const int side = ::GetSystemMetrics(size);
    HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, side, side, LR_SHARED);
    if (icon != nullptr) {
      ::SendMessageW(Handle(), WM_SETICON, kind, reinterpret_cast<LPARAM>(icon));
    }
  }
}

HWND TKernoForm::AddControl(const wchar_t* class_name, const wchar_t* text, DWORD style, const RECT& place, int id,
                            DWORD ex_style) {
  return win32::CreateSystemControl(Handle(), class_name, text, style, place, id, font_, ex_style);
}

void TKernoForm::CreateControls() {
  font_ = ::CreateFontW(-kFontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                        Utf16FromUtf8(kFontName).c_str());
  status_font_ = StatusFont();
  const auto add = [this](const wchar_t* class_name, const ControlLayout& layout, DWORD style, int id,
                          DWORD ex_style = 0) {
    return AddControl(class_name, Utf16FromUtf8(layout.text).c_str(), style, Place(layout.place), id, ex_style);
  };
  const DWORD label = SS_LEFT | SS_NOPREFIX;

  // In the order of creation, which is also the order of the Tab key; no two controls overlap.
  Label1 = add(L"Static", kLabel1, label, kLabel1Id);
  Label2 = add(L"Static", kLabel2, label, kLabel2Id);
  Label3 = add(L"Static", kLabel3, label, kLabel3Id);
  Shape1.Create(Handle(), Place(kShape1.place), kShape1Id);
  Label_CRC = add(L"Static", kLabelCrc, label, kLabelCrcId);
  Label_CRC_FD = add(L"Static", kLabelCrcFd, label, kLabelCrcFdId);
  Shape2.Create(Handle(), Place(kShape2.place), kShape2Id);
  Shape3.Create(Handle(), Place(kShape3.place), kShape3Id);
  for (win32::CircleShape* shape : {&Shape1, &Shape2, &Shape3}) {
    shape->SetBrushColor(ColourOf(IndicatorColour::Idle));
  }

  // One text area over the full width, kept at the bottom edge by the window itself.
  StatusBar = add(STATUSCLASSNAMEW, kStatusBar, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, kStatusBarId);
  ::SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(status_font_), FALSE);
  win32::graphite::StyleStatusBar(StatusBar);

  const Box& port = kComboBoxPort.place;
  ComboBox_Port = AddControl(L"ComboBox", L"", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP,
                             Place(port.left, port.top, port.width, kPortListHeight), kComboBoxPortId);
  // The closed field's height follows the height asked for its text line, plus a border that
  // differs between systems: aim at the layout's height by what the field measures.
  LRESULT line = ::SendMessageW(ComboBox_Port, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    RECT field;
    ::GetWindowRect(ComboBox_Port, &field);
    const LRESULT excess = field.bottom - field.top - port.height;
    if (excess == 0) {
      break;
    }
    line -= excess;
    ::SendMessageW(ComboBox_Port, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), line);
  }
  ::SetWindowTextW(ComboBox_Port, Utf16FromUtf8(kComboBoxPort.text).c_str());

  Button_OpenFile = add(L"Button", kButtonOpenFile, BS_OWNERDRAW | WS_TABSTOP, kButtonOpenFileId);
  Edit_FileName = add(L"Edit", kEditFileName, ES_AUTOHSCROLL | ES_READONLY | WS_TABSTOP | WS_DISABLED, kEditFileNameId,
                      WS_EX_CLIENTEDGE);
  Button_Start = add(L"Button", kButtonStart, BS_OWNERDRAW | WS_TABSTOP | WS_DISABLED, kButtonStartId);
  for (HWND button : {Button_OpenFile, Button_Start}) {
    win32::graphite::StylePushButton(button);
  }
  ProgressBar1 = add(PROGRESS_CLASSW, kProgressBar1, PBS_SMOOTH, kProgressBar1Id);
  ::SendMessageW(ProgressBar1, PBM_SETRANGE32, 0, kProgressMaximum);
  SetProgressStep(kProgressStep);
  win32::graphite::StyleProgressBar(ProgressBar1);
  ActivityIndicator1.Create(Handle(), Place(kActivityIndicator1.place), kActivityIndicator1Id);
  ToggleSwitch1.Create(Handle(), Place(kToggleSwitch1.place), kToggleSwitch1Id, WS_TABSTOP | WS_DISABLED);
  ::SendMessageW(ToggleSwitch1.Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  ToggleSwitch1.SetState(false);

  // A label is at least as wide as its text in the window's font.
  for (HWND label_control : {Label1, Label2, Label3, Label_CRC, Label_CRC_FD}) {
    ShowLabelText(label_control, WindowText(label_control));
  }

  hints_ = std::make_unique<win32::StatusBarHints>(Handle(), StatusBar);
  const std::pair<HWND, const ControlLayout*> hinted[] = {
      {Shape1.Handle(), &kShape1},     {Shape2.Handle(), &kShape2},         {Shape3.Handle(), &kShape3},
      {ComboBox_Port, &kComboBoxPort}, {Button_OpenFile, &kButtonOpenFile}, {Edit_FileName, &kEditFileName},
      {Button_Start, &kButtonStart},
  };
  for (const auto& [control, layout] : hinted) {
    hints_->Add(control, Utf16FromUtf8(layout->hint));
  }
}

void TKernoForm::DockStatusBar() {
  RECT client;
  ::GetClientRect(Handle(), &client);
  ::MoveWindow(StatusBar, 0, client.bottom - kStatusBarHeight, client.right, kStatusBarHeight, TRUE);
}

LRESULT TKernoForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_TIMER:
      if (wparam == Timer1) {
        Guarded([this] { controller_.Timer1Timer(); });
      }
      return 0;
    case WM_CLOSE:
      // The close is never refused; during a run the window only hides, and the program ends
      // once the run has told the user how it ended.
      Guarded([this] {
        if (controller_.CloseRequested()) {
          ::ShowWindow(Handle(), SW_HIDE);
        }
      });
      return 0;
    case WM_ACTIVATE:
      // The control that had the focus gets it back when the window is active again.
      if (LOWORD(wparam) == WA_INACTIVE) {
        focus_ = ::GetFocus();
      } else if (focus_ != nullptr && ::IsWindowEnabled(focus_) != FALSE) {
        ::SetFocus(focus_);
      }
      return 0;
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_SIZE:
      if (StatusBar != nullptr) {
        DockStatusBar();
      }
      return 0;
    default:
      return win32::graphite::DefaultThemedProc(Handle(), message, wparam, lparam);
  }
}

void TKernoForm::OnCommand(WORD id, WORD code) {
  if (id == IDOK) {
    // Enter, the keypad's too: it presses the focused button, as in the system's dialogs.
    HWND focus = ::GetFocus();
    if ((focus == Button_OpenFile || focus == Button_Start) && ::IsWindowEnabled(focus) != FALSE) {
      OnCommand(static_cast<WORD>(::GetDlgCtrlID(focus)), BN_CLICKED);
    }
  } else if (id == kButtonOpenFileId && code == BN_CLICKED) {
    Guarded([this] { controller_.FileOpen1Execute(); });
  } else if (id == kButtonStartId && code == BN_CLICKED) {
    Guarded([this] { controller_.Button_StartClick(); });
  } else if (id == kComboBoxPortId && code == CBN_DROPDOWN) {
    Guarded([this] { controller_.ComboBox_PortChange(); });
    // The list drops once this returns; with no port found it would drop empty.
    if (::SendMessageW(ComboBox_Port, CB_GETCOUNT, 0, 0) == 0) {
      ::PostMessageW(ComboBox_Port, CB_SHOWDROPDOWN, FALSE, 0);
    }
  }
}

void TKernoForm::OnDropFiles(HDROP drop) {
  // One file, as the open button takes one; several at once are left alone.
  std::wstring file;
  if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
    file.resize(::DragQueryFileW(drop, 0, nullptr, 0) + 1);
    file.resize(::DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size())));
  }
  ::DragFinish(drop);
  if (!file.empty()) {
    Guarded([this, &file] { controller_.LoadFirmware(std::filesystem::path(file)); });
  }
}

void TKernoForm::Dispatch(MSG& message) {
  if (Handle() != nullptr && ::IsDialogMessageW(Handle(), &message) != FALSE) {
    return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void TKernoForm::FileExit1Execute() { ::SendMessageW(Handle(), WM_CLOSE, 0, 0); }

void TKernoForm::HelpAbout1Execute() {
  if (AboutBox != nullptr) {
    AboutBox->ShowModal();
  }
}

void TKernoForm::SetText(TextControl control, const std::string& text) {
  const std::wstring wide = Utf16FromUtf8(text);
  switch (control) {
    case TextControl::Label1:
      return ShowLabelText(Label1, wide);
    case TextControl::Label2:
      return ShowLabelText(Label2, wide);
    case TextControl::Label_CRC:
      return ShowLabelText(Label_CRC, wide);
    case TextControl::Label_CRC_FD:
      return ShowLabelText(Label_CRC_FD, wide);
    case TextControl::Edit_FileName:
      ::SetWindowTextW(Edit_FileName, wide.c_str());
      return;
  }
}

void TKernoForm::SetEnabled(EnabledControl control, bool enabled) {
  HWND handle = nullptr;
  switch (control) {
    case EnabledControl::ComboBox_Port:
      handle = ComboBox_Port;
      break;
    case EnabledControl::Button_OpenFile:
      handle = Button_OpenFile;
      break;
    case EnabledControl::Button_Start:
      handle = Button_Start;
      break;
  }
  ::EnableWindow(handle, enabled ? TRUE : FALSE);
}

void TKernoForm::SetShapeColour(ShapeControl shape, IndicatorColour colour) {
  switch (shape) {
    case ShapeControl::Shape1:
      return Shape1.SetBrushColor(ColourOf(colour));
    case ShapeControl::Shape2:
      return Shape2.SetBrushColor(ColourOf(colour));
    case ShapeControl::Shape3:
      return Shape3.SetBrushColor(ColourOf(colour));
  }
}

void TKernoForm::SetSwitchState(TToggleSwitchState state) { ToggleSwitch1.SetState(state == tssOn); }

void TKernoForm::SetActivityAnimate(bool animate) { ActivityIndicator1.SetAnimate(animate); }

void TKernoForm::SetBorderStyle(TFormBorderStyle style) { win32::ApplyBorderStyle(Handle(), style); }

void TKernoForm::SetProgressStep(int step) {
  progress_step_ = step;
  ::SendMessageW(ProgressBar1, PBM_SETSTEP, static_cast<WPARAM>(step), 0);
}

void TKernoForm::StepProgress() {
  // The system's step wraps round to the start past the top; a step here stops at the top.
  const auto position = static_cast<int>(::SendMessageW(ProgressBar1, PBM_GETPOS, 0, 0));
  const auto top = static_cast<int>(::SendMessageW(ProgressBar1, PBM_GETRANGE, FALSE, 0));
  if (position + progress_step_ >= top) {
    ::SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(top), 0);
  } else {
    ::SendMessageW(ProgressBar1, PBM_STEPIT, 0, 0);
  }
}

void TKernoForm::SetProgressPosition(int position) {
  ::SendMessageW(ProgressBar1, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

std::string TKernoForm::PortText() const { return Utf8FromUtf16(WindowText(ComboBox_Port)); }

void TKernoForm::SetPortItems(const std::vector<std::string>& items) {
  ::SendMessageW(ComboBox_Port, CB_RESETCONTENT, 0, 0);
  ::SetWindowTextW(ComboBox_Port, L"");
  // The list is as wide as its widest item needs, within the screen; never narrower than the
  // field.
  int widest = 0;
  for (const std::string& item : items) {
    const std::wstring wide = Utf16FromUtf8(item);
    ::SendMessageW(ComboBox_Port, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    widest = std::max(widest, static_cast<int>(TextExtent(ComboBox_Port, wide).cx));
  }
  const int margins = 2 * ::GetSystemMetrics(SM_CXEDGE) + ::GetSystemMetrics(SM_CXVSCROLL) + kPortItemPadding;
  ::SendMessageW(ComboBox_Port, CB_SETDROPPEDWIDTH,
                 static_cast<WPARAM>(std::min(widest + margins, ::GetSystemMetrics(SM_CXSCREEN))), 0);
  ::SendMessageW(ComboBox_Port, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void TKernoForm::SetStatusText(const std::string& text) { hints_->SetRestingText(Utf16FromUtf8(text)); }

void TKernoForm::ShowMessageBox(const std::string& caption, const std::string& text) {
  win32::ShowMessageBox(Utf16FromUtf8(caption), Utf16FromUtf8(text));
}

std::filesystem::path TKernoForm::ExecuteOpenDialog(const std::filesystem::path& folder) { return OpenDialog(folder); }

void TKernoForm::ProcessMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
    if (message.message == WM_QUIT) {
      // The main loop ends the program; this is only a pass through the queue.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

void TKernoForm::SetTimer(bool enabled) {
  if (enabled) {
    ::SetTimer(Handle(), Timer1, static_cast<UINT>(kAnnouncePeriod.count()), nullptr);
  } else {
    ::KillTimer(Handle(), Timer1);
  }
}

void TKernoForm::EndProgram() { ::PostQuitMessage(0); }

}  // namespace kerno
