#pragma once

#include <windows.h>
// HDROP, the files dropped on the window.
#include <shellapi.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/kerno_controller.hpp"
#include "ui/kerno_view.hpp"
#include "ui/win32/activity_indicator.hpp"
#include "ui/win32/circle_shape.hpp"
#include "ui/win32/owned_window.hpp"
#include "ui/win32/status_bar_hints.hpp"
#include "ui/win32/toggle_switch.hpp"

namespace kerno {

namespace win32 {
class ModalWindow;
}

// The main window on Windows, built on the Win32 API: it creates the controls, paints the ones
// the system does not, and forwards every event to the controller, which holds the state and
// the handlers. Everything the controller shows comes back through the view.
class TKernoForm final : public KernoView, public win32::OwnedWindow {
 public:
  // Builds the window and its controls, runs FormCreate and shows the window centred on the
  // desktop with the focus in the port list.
  TKernoForm();
  // FormDestroy runs first, then the window and its controls go.
  ~TKernoForm() override;
  TKernoForm(const TKernoForm&) = delete;
  TKernoForm& operator=(const TKernoForm&) = delete;

  const KernoController& Controller() const { return controller_; }

  // The box that HelpAbout1Execute shows; the window does not own it.
  void SetAboutBox(win32::ModalWindow& about_box) { AboutBox = &about_box; }

  // Takes one message off the queue through the window: keyboard navigation between the
  // controls first, then the message's own window procedure.
  void Dispatch(MSG& message);
  // The message loop has emptied the queue: the status bar follows the pointer. A pass through
  // the queue from within a run (ProcessMessages) is no idle time.
  void Idle() { hints_->Update(); }

  void FileExit1Execute();
  void HelpAbout1Execute();

  // The chosen file, or an empty path when the user cancels: the system's file-open dialog with
  // no filter and no title, showing `folder` first (empty: the system's choice), unless
  // replaced, which the tests do so that nothing waits for a person.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> OpenDialog;

  HWND StatusBar = nullptr;
  HWND ComboBox_Port = nullptr;
  HWND Button_OpenFile = nullptr;
  HWND Edit_FileName = nullptr;
  HWND Button_Start = nullptr;
  HWND ProgressBar1 = nullptr;
  win32::ActivityIndicator ActivityIndicator1;
  win32::ToggleSwitch ToggleSwitch1;
  HWND Label1 = nullptr;
  HWND Label2 = nullptr;
  HWND Label3 = nullptr;
  win32::CircleShape Shape1;
  HWND Label_CRC = nullptr;
  HWND Label_CRC_FD = nullptr;
  win32::CircleShape Shape2;
  win32::CircleShape Shape3;
  // Timer1 is the window's own timer with this identifier.
  static constexpr UINT_PTR Timer1 = 1;

  // The view.
  void SetText(TextControl control, const std::string& text) override;
  void SetEnabled(EnabledControl control, bool enabled) override;
  void SetShapeColour(ShapeControl shape, IndicatorColour colour) override;
  void SetSwitchState(TToggleSwitchState state) override;
  void SetActivityAnimate(bool animate) override;
  void SetBorderStyle(TFormBorderStyle style) override;
  void SetProgressStep(int step) override;
  void StepProgress() override;
  void SetProgressPosition(int position) override;
  std::string PortText() const override;
  void SetPortItems(const std::vector<std::string>& items) override;
  void ShowMessageBox(const std::string& caption, const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  std::filesystem::path ExecuteOpenDialog(const std::filesystem::path& folder) override;
  void ProcessMessages() override;
  void SetTimer(bool enabled) override;
  void EndProgram() override;

 private:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnCommand(WORD id, WORD code);
  // A file dropped on the window: the open button's load, with that file.
  void OnDropFiles(HDROP drop);
  void CreateFormWindow();
  void CreateControls();
  HWND AddControl(const wchar_t* class_name, const wchar_t* text, DWORD style, const RECT& place, int id,
                  DWORD ex_style = 0);
  void DockStatusBar();
  HWND ShapeHandle(ShapeControl shape);

  win32::ModalWindow* AboutBox = nullptr;
  KernoController controller_{*this};
  HFONT font_ = nullptr;
  HFONT status_font_ = nullptr;
  HWND focus_ = nullptr;
  int progress_step_ = 0;
  std::unique_ptr<win32::StatusBarHints> hints_;
};

}  // namespace kerno
