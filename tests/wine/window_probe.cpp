// kerno-window-probe.exe: the Win32 window in-process, for the wine tests. It builds the real
// window, drives it through its own controls and handlers, and prints what the window shows,
// one fact a line, fields separated by '|'. Message boxes are read and dismissed as they come
// up ("box|caption|text"), so nothing waits for a person. The test program on the Linux side
// plays the device and holds the expectations.
//
//   kerno-window-probe.exe layout            every control, the window, tab order, hints
//   kerno-window-probe.exe about             the About box's layout and what closes it
//   kerno-window-probe.exe start-up          the program's start-up and end, and a failing one
//   kerno-window-probe.exe program EXE       runs kerno.exe, closes its window, and its resources
//   kerno-window-probe.exe flow ACTIONS...   actions in order, then the window's state:
//       dropdown           open the port list (it is rebuilt from the ports found)
//       pick=N             pick item N of the port list
//       port=TEXT          type TEXT into the port list
//       load=FILE          choose FILE through the open button
//       load-russian       choose the file "прошивка.bin", a name outside the ANSI code page
//       start              press Start; it returns when the Start flow has ended
//       key=KEY            press a key as the user does: tab, down, alt-down, enter or
//                          keypad-enter; it goes to the control with the focus
//       type-file=NAME     the next file dialog, the system's own, gets NAME typed and Enter
//       hold=COMn          open COMn on a channel of the probe's own and keep it open, as a
//                          second program would ("hold|open" or "hold|refused")
//       list               drop the port list, say whether it stays open and shows every item
//                          whole ("list|open|whole"), and close it
//       close-when=PHASE   close the window during the next run, once PHASE is reached:
//                          announcing (the indicator spins) or connected (the switch is on)

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/win32/about_box.hpp"
#include "app/win32/kerno_application.hpp"
#include "controller_inspector.hpp"
#include "serial/channel/link_status.hpp"
#include "serial/channel/serial_channel.hpp"
#include "ui/win32/kerno_form.hpp"
#include "platform/win32_wide_text.hpp"

namespace kerno {
namespace {

using win32::Utf16FromUtf8;
using win32::Utf8FromUtf16;

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

std::string TextOf(HWND window) {
  wchar_t text[512] = {};
  ::GetWindowTextW(window, text, 512);
  return Utf8FromUtf16(text);
}

std::string ClassOf(HWND window) {
  wchar_t name[128] = {};
  ::GetClassNameW(window, name, 128);
  return Utf8FromUtf16(name);
}

// The window's place in its parent's client area.
RECT PlaceInParent(HWND window) {
  RECT place;
  ::GetWindowRect(window, &place);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// --- message boxes ----------------------------------------------------------------------------

HHOOK box_hook = nullptr;
// The name typed into the next file dialog; empty: no file dialog is expected.
std::wstring file_to_type;

// A title bar holds the window's icon and up to three buttons beside the caption, some 24
// pixels each, and margins around them.
constexpr int kTitleBarControls = 5 * 24;

int CaptionWidth(const std::wstring& caption) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = ::CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old_font = ::SelectObject(dc, font);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
  ::SelectObject(dc, old_font);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(font);
  return extent.cx;
}

// One line per box: its new lines written as \n.
std::string OneLine(std::string text) {
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.replace(at, 1, "\\n");
  }
  return text;
}

// Types the name into the file dialog's field, then presses Enter there, as keys.
void CALLBACK TypeIntoFileDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  HWND field = ::GetFocus();
  for (const wchar_t character : file_to_type) {
    ::PostMessageW(field, WM_CHAR, character, 1);
  }
  ::PostMessageW(field, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(field, WM_KEYUP, VK_RETURN, 0xC0000001);
  file_to_type.clear();
}

// Every dialog that a message box makes is reported and answered with OK as soon as it is
// activated, with a line on whether its title bar has room for the caption. A file dialog that
// a test types into is left to the keys.
LRESULT CALLBACK DismissBoxes(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    auto* box = reinterpret_cast<HWND>(wparam);
    constexpr int kFileNameField = 0x47C;  // cmb13 of the system's file dialogs
    if (ClassOf(box) == "#32770" && ::GetDlgItem(box, kFileNameField) != nullptr && !file_to_type.empty()) {
      Print("file dialog|" + TextOf(box));
      ::SetTimer(nullptr, 0, 300, TypeIntoFileDialog);
    } else if (ClassOf(box) == "#32770") {
      const HWND text = ::GetDlgItem(box, 0xFFFF);
      const bool ok_alone = ::GetDlgItem(box, IDOK) != nullptr && ::GetDlgItem(box, IDCANCEL) == nullptr;
      Print("box|" + TextOf(box) + "|" + (text != nullptr ? OneLine(TextOf(text)) : "") +
            (ok_alone ? "" : "|not OK alone"));
      RECT frame;
      ::GetWindowRect(box, &frame);
      wchar_t caption[256] = {};
      ::GetWindowTextW(box, caption, 256);
      const bool room = frame.right - frame.left >= CaptionWidth(caption) + kTitleBarControls;
      const bool centred = std::abs((frame.left + frame.right) - ::GetSystemMetrics(SM_CXSCREEN)) <= 1;
      Print(std::string("box look|") + (room ? "caption fits" : "caption cut") + "|" +
            (centred ? "centred" : "not centred"));
      ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
  }
  return ::CallNextHookEx(box_hook, code, wparam, lparam);
}

// --- controls --------------------------------------------------------------------------------

struct Control {
  const char* name;
  HWND handle;
};

std::vector<Control> ControlsOf(TKernoForm& form) {
  return {{"Label1", form.Label1},
          {"Label2", form.Label2},
          {"Label3", form.Label3},
          {"Shape1", form.Shape1.Handle()},
          {"Label_CRC", form.Label_CRC},
          {"Label_CRC_FD", form.Label_CRC_FD},
          {"Shape2", form.Shape2.Handle()},
          {"Shape3", form.Shape3.Handle()},
          {"StatusBar", form.StatusBar},
          {"ComboBox_Port", form.ComboBox_Port},
          {"Button_OpenFile", form.Button_OpenFile},
          {"Edit_FileName", form.Edit_FileName},
          {"Button_Start", form.Button_Start},
          {"ProgressBar1", form.ProgressBar1},
          {"ActivityIndicator1", form.ActivityIndicator1.Handle()},
          {"ToggleSwitch1", form.ToggleSwitch1.Handle()}};
}

std::string NameOf(TKernoForm& form, HWND window) {
  for (; window != nullptr; window = ::GetParent(window)) {
    for (const Control& control : ControlsOf(form)) {
      if (control.handle == window) {
        return control.name;
      }
    }
  }
  return "none";
}

// Lets the window run until its queue is empty, as the message loop would, then paints
// everything that is due.
void Settle(TKernoForm& form) {
  form.ProcessMessages();
  form.Idle();
  ::RedrawWindow(form.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// The status bar's text with the pointer in the middle of `control`, once the window is idle.
std::string StatusOver(TKernoForm& form, HWND control) {
  RECT place;
  ::GetWindowRect(control, &place);
  ::SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  for (int pass = 0; pass < 5; ++pass) {
    Settle(form);
    ::Sleep(10);
  }
  return TextOf(form.StatusBar);
}

// The status bar's text with the pointer away from the window, once the window is idle.
std::string StatusAtRest(TKernoForm& form) {
  ::SetCursorPos(0, 0);
  for (int pass = 0; pass < 5; ++pass) {
    Settle(form);
    ::Sleep(10);
  }
  return TextOf(form.StatusBar);
}

const char* BorderOf(HWND window) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  if ((style & WS_CAPTION) == 0) {
    return "none";
  }
  return (style & WS_THICKFRAME) != 0 ? "sizeable" : "single";
}

std::string ColourName(COLORREF colour) {
  if (colour == RGB(0, 255, 0)) {
    return "lime";
  }
  if (colour == RGB(255, 0, 0)) {
    return "red";
  }
  if (colour == ::GetSysColor(COLOR_INACTIVECAPTIONTEXT)) {
    return "idle";
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "#%06lX", static_cast<unsigned long>(colour));
  return hex;
}

// What the circle shows in its middle: read off the screen while the window is visible.
std::string ShapeColour(const win32::CircleShape& shape) {
  if (::IsWindowVisible(shape.Handle()) == FALSE) {
    return ColourName(shape.BrushColor());
  }
  RECT area;
  ::GetClientRect(shape.Handle(), &area);
  HDC dc = ::GetDC(shape.Handle());
  const COLORREF pixel = ::GetPixel(dc, area.right / 2, area.bottom / 2);
  ::ReleaseDC(shape.Handle(), dc);
  return ColourName(pixel);
}

POINT ClientOrigin(HWND window) {
  POINT origin{0, 0};
  ::ClientToScreen(window, &origin);
  return origin;
}

// --- layout ----------------------------------------------------------------------------------

int Layout() {
  TKernoForm form;
  Settle(form);
  RECT client;
  ::GetClientRect(form.Handle(), &client);
  RECT frame;
  ::GetWindowRect(form.Handle(), &frame);
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(form.Handle(), GWL_STYLE));
  const int screen_width = ::GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = ::GetSystemMetrics(SM_CYSCREEN);
  const bool centred = std::abs((frame.left + frame.right) - screen_width) <= 1 &&
                       std::abs((frame.top + frame.bottom) - screen_height) <= 1;
  Print("window|" + ClassOf(form.Handle()) + "|" + TextOf(form.Handle()) + "|" + std::to_string(client.right) + "x" +
        std::to_string(client.bottom) + "|" + BorderOf(form.Handle()) + "|" +
        ((style & WS_MINIMIZEBOX) != 0 ? "minimize" : "no minimize") + "|" +
        ((style & WS_MAXIMIZEBOX) != 0 ? "maximize" : "no maximize") + "|" + (centred ? "centred" : "not centred") +
        "|" + (::SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0) != 0 ? "main icon" : "no icon"));

  for (const Control& control : ControlsOf(form)) {
    const RECT place = PlaceInParent(control.handle);
    Print("control|" + std::string(control.name) + "|" + ClassOf(control.handle) + "|" + std::to_string(place.left) +
          "," + std::to_string(place.top) + "|" + std::to_string(place.right - place.left) + "x" +
          std::to_string(place.bottom - place.top) + "|" + TextOf(control.handle) + "|" +
          (::IsWindowEnabled(control.handle) != FALSE ? "enabled" : "disabled") + "|" +
          StatusOver(form, control.handle));
  }

  // The Tab key from the port list, twice.
  std::string order = NameOf(form, ::GetFocus());
  for (int press = 0; press < 2; ++press) {
    MSG tab{::GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    form.Dispatch(tab);
    order.append(">").append(NameOf(form, ::GetFocus()));
  }
  Print("tab|" + order);
  return 0;
}

// --- the About box ---------------------------------------------------------------------------

TAboutBox* shown_box = nullptr;
std::vector<std::string> closing_steps;
std::size_t closing_step = 0;

void PressKey(HWND window, WPARAM key) {
  ::PostMessageW(window, WM_KEYDOWN, key, 0);
  ::PostMessageW(window, WM_KEYUP, key, 0);
}

// One step of closing the About box per tick, once it is up; after each step the box's state.
void CALLBACK CloseAboutStep(HWND, UINT, UINT_PTR timer, DWORD) {
  if (shown_box == nullptr || ::IsWindowVisible(shown_box->Handle()) == FALSE) {
    return;
  }
  if (closing_step > 0) {
    Print("after|" + closing_steps[closing_step - 1] + "|still open");
  }
  if (closing_step == closing_steps.size()) {
    ::KillTimer(nullptr, timer);
    return;
  }
  const std::string& step = closing_steps[closing_step++];
  if (step == "escape") {
    PressKey(shown_box->OKButton, VK_ESCAPE);
  } else if (step == "enter") {
    PressKey(shown_box->OKButton, VK_RETURN);
  } else if (step == "ok") {
    ::PostMessageW(shown_box->OKButton, BM_CLICK, 0, 0);
  } else if (step == "close-box") {
    ::PostMessageW(shown_box->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  }
}

void CALLBACK DescribeAboutBox(HWND, UINT, UINT_PTR timer, DWORD) {
  if (shown_box == nullptr || ::IsWindowVisible(shown_box->Handle()) == FALSE) {
    return;
  }
  ::KillTimer(nullptr, timer);
  TAboutBox& box = *shown_box;
  RECT client;
  ::GetClientRect(box.Handle(), &client);
  RECT frame;
  ::GetWindowRect(box.Handle(), &frame);
  const bool centred = std::abs((frame.left + frame.right) - ::GetSystemMetrics(SM_CXSCREEN)) <= 1 &&
                       std::abs((frame.top + frame.bottom) - ::GetSystemMetrics(SM_CYSCREEN)) <= 1;
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(box.Handle(), GWL_STYLE));
  Print("about|" + TextOf(box.Handle()) + "|" + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
        "|" + (centred ? "centred" : "not centred") + "|" +
        ((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0 ? "fixed dialog" : "not a dialog frame") +
        "|focus " + (::GetFocus() == box.OKButton ? "OKButton" : "elsewhere"));
  const std::vector<std::pair<const char*, HWND>> parts = {
      {"Panel1", box.Panel1.Handle()},  {"OKButton", box.OKButton}, {"ProgramIcon", box.ProgramIcon},
      {"ProductName", box.ProductName}, {"Version", box.Version},   {"Copyright", box.Copyright},
      {"Comments", box.Comments}};
  for (const auto& [name, handle] : parts) {
    const RECT place = PlaceInParent(handle);
    Print("part|" + std::string(name) + "|" + ClassOf(handle) + "|" + std::to_string(place.left) + "," +
          std::to_string(place.top) + "|" + std::to_string(place.right - place.left) + "x" +
          std::to_string(place.bottom - place.top) + "|" + TextOf(handle));
  }
}

void CALLBACK ReportMainWindowInput(HWND, UINT, UINT_PTR timer, DWORD) {
  if (shown_box == nullptr || ::IsWindowVisible(shown_box->Handle()) == FALSE) {
    return;
  }
  ::KillTimer(nullptr, timer);
  HWND main_window = ::FindWindowW(L"TKernoForm", nullptr);
  Print(std::string("main window|") + (::IsWindowEnabled(main_window) != FALSE ? "takes input" : "takes no input"));
}

int About(const std::vector<std::string>& steps) {
  TKernoForm form;
  TAboutBox box;
  form.SetAboutBox(box);
  Settle(form);
  shown_box = &box;
  Print(std::string("before|") + (::IsWindowVisible(box.Handle()) != FALSE ? "shown" : "hidden"));
  ::SetTimer(nullptr, 0, 20, DescribeAboutBox);
  ::SetTimer(nullptr, 0, 20, ReportMainWindowInput);
  closing_steps = steps;
  ::SetTimer(nullptr, 0, 60, CloseAboutStep);
  form.HelpAbout1Execute();
  Print(std::string("closed|") + (::IsWindowVisible(box.Handle()) != FALSE ? "shown" : "hidden") + "|after " +
        closing_steps[closing_step - 1]);
  Print(std::string("main window|") + (::IsWindowEnabled(form.Handle()) != FALSE ? "takes input" : "takes no input"));
  return 0;
}

// --- start-up --------------------------------------------------------------------------------

HHOOK start_up_hook = nullptr;

// Notes what stands once start-up has had its time, then closes the main window as the user
// would.
void CALLBACK CloseMainWindow(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  HWND main_window = ::FindWindowW(L"TKernoForm", nullptr);
  HWND about = ::FindWindowW(L"TAboutBox", nullptr);
  Print(std::string("shown|main window ") + (::IsWindowVisible(main_window) != FALSE ? "visible" : "hidden") +
        "|About box " + (about == nullptr ? "missing" : (::IsWindowVisible(about) != FALSE ? "visible" : "hidden")));
  ::PostMessageW(main_window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK CloseMainWindowOnActivation(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE && ClassOf(reinterpret_cast<HWND>(wparam)) == "TKernoForm") {
    ::SetTimer(nullptr, 0, 100, CloseMainWindow);
  }
  return ::CallNextHookEx(start_up_hook, code, wparam, lparam);
}

int StartUp() {
  start_up_hook = ::SetWindowsHookExW(WH_CBT, CloseMainWindowOnActivation, nullptr, ::GetCurrentThreadId());
  const int result = win32::RunStartUp(win32::RunApplication);
  ::UnhookWindowsHookEx(start_up_hook);
  Print("application|" + std::to_string(result) + "|" +
        (::FindWindowW(L"TKernoForm", nullptr) == nullptr ? "no window left" : "a window left"));

  const int failed = win32::RunStartUp([]() -> int { throw std::runtime_error("layout cannot be loaded"); });
  Print("failed start-up|" + std::to_string(failed));
  return 0;
}

// --- kerno.exe itself --------------------------------------------------------------------------

std::string VersionValue(const std::vector<char>& info, const wchar_t* name) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (::VerQueryValueW(info.data(), path.c_str(), &value, &length) == FALSE || length == 0) {
    return "missing";
  }
  return Utf8FromUtf16(static_cast<const wchar_t*>(value));
}

void PrintResources(const std::wstring& program) {
  DWORD ignored = 0;
  std::vector<char> info(::GetFileVersionInfoSizeW(program.c_str(), &ignored));
  if (info.empty() ||
      ::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()) == FALSE) {
    Print("version|missing");
  } else {
    WORD* translation = nullptr;
    UINT length = 0;
    ::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length);
    char language[32] = "missing";
    if (length >= 2 * sizeof(WORD)) {
      std::snprintf(language, sizeof language, "%04X/%u", translation[0], translation[1]);
    }
    Print("version|" + VersionValue(info, L"FileVersion") + "|" + VersionValue(info, L"ProductVersion") + "|" +
          VersionValue(info, L"FileDescription") + "|" + VersionValue(info, L"ProductName") + "|" + language);
  }

  HMODULE image = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  HRSRC manifest = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  const std::string text = manifest == nullptr
                               ? std::string()
                               : std::string(static_cast<const char*>(::LockResource(::LoadResource(image, manifest))),
                                             ::SizeofResource(image, manifest));
  const auto has = [&text](const char* part) { return text.find(part) != std::string::npos ? "yes" : "no"; };
  Print(std::string("manifest|common controls 6 ") + has("Microsoft.Windows.Common-Controls") + "|asInvoker " +
        has("level=\"asInvoker\"") + "|Windows 10 " + has("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a") + "|Vista " +
        has("e2011457-1546-43c5-a5fe-008deee3d3f0") + "|DPI awareness " + has("dpiAware"));
  auto icon = static_cast<HICON>(::LoadImageW(image, L"MAINICON", IMAGE_ICON, 240, 240, 0));
  ICONINFO parts{};
  BITMAP colour{};
  if (icon != nullptr && ::GetIconInfo(icon, &parts) != FALSE) {
    ::GetObjectW(parts.hbmColor, sizeof colour, &colour);
    ::DeleteObject(parts.hbmColor);
    ::DeleteObject(parts.hbmMask);
  }
  Print("icon|" + std::to_string(colour.bmWidth) + "x" + std::to_string(colour.bmHeight) + "|" +
        std::to_string(colour.bmBitsPixel) + " bits");
  ::FreeLibrary(image);
}

// Starts the program, waits for its window, closes it as the user would and reports the exit
// code; then reads the program's resources.
int Program(const std::string& path) {
  const std::wstring program = Utf16FromUtf8(path);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + program + L"\"";
  if (::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                       &process) == FALSE) {
    Print("program|cannot start");
    return 1;
  }
  // The window is found as soon as it exists; it is complete once it is shown.
  HWND window = nullptr;
  for (int wait = 0; wait < 600 && (window == nullptr || ::IsWindowVisible(window) == FALSE); ++wait) {
    window = ::FindWindowW(L"TKernoForm", L" Vorda Update v0.05");
    ::Sleep(50);
  }
  Print(std::string("program|") +
        (window != nullptr && ::IsWindowVisible(window) != FALSE ? "window shown" : "no window"));
  if (window != nullptr) {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
  DWORD exit_code = 259;
  if (::WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(process.hProcess, &exit_code);
  } else {
    ::TerminateProcess(process.hProcess, 1);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  Print("exit|" + std::to_string(exit_code));
  PrintResources(program);
  return 0;
}

// --- flows -----------------------------------------------------------------------------------

// A key through the window's own dispatch, to the control with the focus, as the message loop
// hands it on.
void Keystroke(TKernoForm& form, const std::string& key) {
  struct Stroke {
    WPARAM key;
    LPARAM flags;
    bool alt;
  };
  constexpr LPARAM kExtended = 1 << 24;
  const std::map<std::string, Stroke> strokes = {{"tab", {VK_TAB, 1, false}},
                                                 {"down", {VK_DOWN, 1 | kExtended, false}},
                                                 {"alt-down", {VK_DOWN, 1 | kExtended, true}},
                                                 {"enter", {VK_RETURN, 1, false}},
                                                 {"keypad-enter", {VK_RETURN, 1 | kExtended, false}}};
  const Stroke stroke = strokes.at(key);
  // Alt makes it a system key, as the keyboard does.
  const UINT down = stroke.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const LPARAM alt = stroke.alt ? (1 << 29) : 0;
  MSG message{::GetFocus(), down, stroke.key, stroke.flags | alt, 0, {}};
  form.Dispatch(message);
  MSG release{::GetFocus(),
              stroke.alt ? static_cast<UINT>(WM_SYSKEYUP) : static_cast<UINT>(WM_KEYUP),
              stroke.key,
              stroke.flags | alt | static_cast<LPARAM>(0xC0000000),
              0,
              {}};
  form.Dispatch(release);
}

// Drops the port list as the user does, and reports whether it stayed open and is wide enough
// for every item.
void DescribeDroppedList(TKernoForm& form) {
  ::SendMessageW(form.ComboBox_Port, CB_SHOWDROPDOWN, TRUE, 0);
  Settle(form);
  const bool open = ::SendMessageW(form.ComboBox_Port, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
  RECT list{};
  ::SendMessageW(form.ComboBox_Port, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&list));
  HDC dc = ::GetDC(form.ComboBox_Port);
  HGDIOBJ old_font = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(form.ComboBox_Port, WM_GETFONT, 0, 0)));
  int widest = 0;
  const auto count = static_cast<int>(::SendMessageW(form.ComboBox_Port, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t item[512] = {};
    ::SendMessageW(form.ComboBox_Port, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, item, static_cast<int>(std::wcslen(item)), &extent);
    widest = std::max(widest, static_cast<int>(extent.cx));
  }
  ::SelectObject(dc, old_font);
  ::ReleaseDC(form.ComboBox_Port, dc);
  Print(std::string("list|") + (open ? "open" : "closed") + "|" + (list.right - list.left >= widest ? "whole" : "cut"));
  ::SendMessageW(form.ComboBox_Port, CB_SHOWDROPDOWN, FALSE, 0);
}

TKernoForm* flow_form = nullptr;
std::string close_phase;

// Closes the window once the run reaches the phase asked for.
void CALLBACK CloseInPhase(HWND, UINT, UINT_PTR timer, DWORD) {
  TKernoForm& form = *flow_form;
  const bool reached = close_phase == "connected" ? form.ToggleSwitch1.IsOn() : form.ActivityIndicator1.Animate();
  if (reached && form.Controller().Running()) {
    ::KillTimer(nullptr, timer);
    Print("closing|" + close_phase + "|border " + BorderOf(form.Handle()));
    form.FileExit1Execute();
  }
}

void PrintState(TKernoForm& form, POINT origin_before) {
  if (::IsWindowVisible(form.Handle()) != FALSE) {
    Settle(form);
  }
  const KernoControllerInspector fields(form.Controller());
  std::string items;
  const auto count = static_cast<int>(::SendMessageW(form.ComboBox_Port, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    wchar_t item[64] = {};
    ::SendMessageW(form.ComboBox_Port, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    items.append(i == 0 ? "" : ",").append(Utf8FromUtf16(item));
  }
  const POINT origin = ClientOrigin(form.Handle());
  const std::map<std::string, std::string> state = {
      {"Label1", TextOf(form.Label1)},
      {"Label2", TextOf(form.Label2)},
      {"Label_CRC", TextOf(form.Label_CRC)},
      {"Label_CRC_FD", TextOf(form.Label_CRC_FD)},
      {"Edit_FileName", TextOf(form.Edit_FileName)},
      {"ComboBox_Port", TextOf(form.ComboBox_Port)},
      {"items", items},
      {"port list", ::IsWindowEnabled(form.ComboBox_Port) != FALSE ? "enabled" : "disabled"},
      {"Start", ::IsWindowEnabled(form.Button_Start) != FALSE ? "enabled" : "disabled"},
      {"status over Start", ::IsWindowVisible(form.Handle()) != FALSE ? StatusOver(form, form.Button_Start) : "hidden"},
      {"status at rest", ::IsWindowVisible(form.Handle()) != FALSE ? StatusAtRest(form) : "hidden"},
      {"Shape1", ShapeColour(form.Shape1)},
      {"Shape2", ShapeColour(form.Shape2)},
      {"Shape3", ShapeColour(form.Shape3)},
      {"ToggleSwitch1", TextOf(form.ToggleSwitch1.Handle())},
      {"ActivityIndicator1", form.ActivityIndicator1.Animate() ? "spinning" : "still"},
      {"ProgressBar1", std::to_string(::SendMessageW(form.ProgressBar1, PBM_GETPOS, 0, 0))},
      {"border", BorderOf(form.Handle())},
      {"client area", origin.x == origin_before.x && origin.y == origin_before.y ? "kept" : "moved"},
      {"window", ::IsWindowVisible(form.Handle()) != FALSE ? "shown" : "hidden"},
      {"PortHandle", fields.PortHandle() == kNoPort ? "none" : "open"},
      {"PortError", LinkStatusName(fields.PortError())},
  };
  for (const auto& [name, value] : state) {
    Print("state|" + name + "|" + value);
  }
}

// The files of a drop as the shell hands them over: a DROPFILES header, then each file's full
// name in UTF-16 with its terminator, then one more. `files` are names in the working folder,
// separated by '|'. The window frees the memory.
HDROP DroppedFiles(const std::string& files) {
  std::wstring names;
  std::size_t start = 0;
  for (std::size_t bar = 0; bar != std::string::npos; start = bar + 1) {
    bar = files.find('|', start);
    wchar_t full[MAX_PATH] = {};
    ::GetFullPathNameW(Utf16FromUtf8(files.substr(start, bar - start)).c_str(), MAX_PATH, full, nullptr);
    names.append(full).push_back(L'\0');
  }
  names.push_back(L'\0');
  const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  ::GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

int Flow(const std::vector<std::string>& actions) {
  TKernoForm form;
  flow_form = &form;
  Settle(form);
  const POINT origin_before = ClientOrigin(form.Handle());
  for (const std::string& action : actions) {
    const auto equals = action.find('=');
    const std::string verb = action.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : action.substr(equals + 1);
    if (verb == "dropdown") {
      ::SendMessageW(form.ComboBox_Port, CB_SHOWDROPDOWN, TRUE, 0);
      ::SendMessageW(form.ComboBox_Port, CB_SHOWDROPDOWN, FALSE, 0);
    } else if (verb == "pick") {
      ::SendMessageW(form.ComboBox_Port, CB_SETCURSEL, static_cast<WPARAM>(std::stoi(value)), 0);
    } else if (verb == "port") {
      ::SetWindowTextW(form.ComboBox_Port, Utf16FromUtf8(value).c_str());
    } else if (verb == "load") {
      form.OpenDialog = [value](const std::filesystem::path&) { return std::filesystem::path(Utf16FromUtf8(value)); };
      ::SendMessageW(form.Button_OpenFile, BM_CLICK, 0, 0);
    } else if (verb == "load-russian") {
      form.OpenDialog = [](const std::filesystem::path&) { return std::filesystem::path(L"прошивка.bin"); };
      ::SendMessageW(form.Button_OpenFile, BM_CLICK, 0, 0);
    } else if (verb == "drop") {
      // As the shell delivers a file let go over the window.
      ::PostMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles(value)), 0);
    } else if (verb == "dialog-folder") {
      form.OpenDialog = [](const std::filesystem::path& folder) {
        Print("dialog-folder|" + Utf8FromUtf16(folder.wstring()));
        return std::filesystem::path();
      };
      ::SendMessageW(form.Button_OpenFile, BM_CLICK, 0, 0);
    } else if (verb == "key") {
      Keystroke(form, value);
    } else if (verb == "type-file") {
      // The window's own dialog, the system's.
      file_to_type = Utf16FromUtf8(value);
    } else if (verb == "hold") {
      static SerialChannel holder;
      Print(std::string("hold|") + (holder.Open(value) == errNone ? "open" : "refused"));
    } else if (verb == "list") {
      DescribeDroppedList(form);
    } else if (verb == "start") {
      ::SendMessageW(form.Button_Start, BM_CLICK, 0, 0);
    } else if (verb == "close-when") {
      close_phase = value;
      ::SetTimer(nullptr, 0, 10, CloseInPhase);
    } else {
      Print("unknown action|" + action);
      return 64;
    }
    Settle(form);
  }
  PrintState(form, origin_before);
  // The program ends as it does for the user: a close, then the loop until the window says so.
  if (::IsWindowVisible(form.Handle()) != FALSE) {
    form.FileExit1Execute();
  }
  win32::RunMessageLoop(form);
  Print("ended|" + std::string(LinkStatusName(KernoControllerInspector(form.Controller()).PortError())));
  return 0;
}

}  // namespace
}  // namespace kerno

int main(int argc, char** argv) {
  using namespace kerno;
  if (argc < 2) {
    std::fprintf(stderr, "usage: kerno-window-probe layout|about STEPS...|start-up|program EXE|flow ACTIONS...\n");
    return 64;
  }
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  box_hook = ::SetWindowsHookExW(WH_CBT, DismissBoxes, nullptr, ::GetCurrentThreadId());
  const std::string mode = argv[1];
  const std::vector<std::string> rest(argv + 2, argv + argc);
  if (mode == "layout") {
    return Layout();
  }
  if (mode == "about") {
    return About(rest);
  }
  if (mode == "start-up") {
    return StartUp();
  }
  if (mode == "program" && rest.size() == 1) {
    return Program(rest[0]);
  }
  if (mode == "flow") {
    return Flow(rest);
  }
  std::fprintf(stderr, "kerno-window-probe: unknown mode %s\n", mode.c_str());
  return 64;
}
