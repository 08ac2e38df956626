#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ui/control_states.hpp"

namespace kerno {

// The controls that the controller writes to, by their names in the window.
enum class TextControl { Label1, Label2, Label_CRC, Label_CRC_FD, Edit_FileName };
enum class EnabledControl { ComboBox_Port, Button_OpenFile, Button_Start };
enum class ShapeControl { Shape1, Shape2, Shape3 };

// What the controller needs of a window: each toolkit's main window implements it over its own
// controls and does nothing else in it. Texts are UTF-8 both ways. Every call happens on the GUI
// thread, from inside one of the controller's handlers.
class KernoView {
 public:
  virtual ~KernoView() = default;

  virtual void SetText(TextControl control, const std::string& text) = 0;
  virtual void SetEnabled(EnabledControl control, bool enabled) = 0;
  virtual void SetShapeColour(ShapeControl shape, IndicatorColour colour) = 0;
  virtual void SetSwitchState(TToggleSwitchState state) = 0;
  virtual void SetActivityAnimate(bool animate) = 0;
  // Called only when the style changes. The client area keeps its place and size, and a window
  // that has been closed stays hidden.
  virtual void SetBorderStyle(TFormBorderStyle style) = 0;

  // ProgressBar1: the step, one step (which stops at the top of the range), the position.
  virtual void SetProgressStep(int step) = 0;
  virtual void StepProgress() = 0;
  virtual void SetProgressPosition(int position) = 0;

  // ComboBox_Port: the text of its edit field, which may be empty or typed by the user; and its
  // items replaced: the list and the edit text emptied, then `items` appended in order, none
  // picked.
  virtual std::string PortText() const = 0;
  virtual void SetPortItems(const std::vector<std::string>& items) = 0;

  // A modal box with no owner window, the OK button alone and no icon. It returns once the user
  // has dismissed it; the window stays live behind it, so handlers may run meanwhile.
  virtual void ShowMessageBox(const std::string& caption, const std::string& text) = 0;

  // The status bar's own text, shown whenever the pointer rests on no control with a hint; empty
  // for none. Hints take the bar while the pointer is on their control.
  virtual void SetStatusText(const std::string& text) = 0;

  // OpenDialog, modal: no filter, no title, showing `folder` first where the toolkit lets it
  // (none given: the toolkit's own choice). The chosen file, or an empty path when cancelled.
  virtual std::filesystem::path ExecuteOpenDialog(const std::filesystem::path& folder) = 0;

  // Dispatches every pending message of the window (timer ticks, clicks, a close) and returns
  // when none is left.
  virtual void ProcessMessages() = 0;

  // Timer1, one tick every kAnnouncePeriod: on or off. Each tick calls the controller's Timer1Timer. Called only when
  // the state changes.
  virtual void SetTimer(bool enabled) = 0;

  // The window has been closed and no run is left in it: the program may end now. Called once.
  virtual void EndProgram() = 0;
};

}  // namespace kerno
