#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ui/kerno_controller.hpp"
#include "ui/kerno_view.hpp"

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace kerno {

class ActivityIndicator;
class CircleShape;
class PortComboBox;
class StepProgressBar;
class ToggleSwitch;

// The main window on Qt: it creates and paints the controls, hands every event to the
// controller, and carries out what the controller shows through the view.
class TKernoForm : public QMainWindow, private KernoView {
  Q_OBJECT

 public:
  TKernoForm();
  ~TKernoForm() override;

  // The box that HelpAbout1Execute shows; the window does not own it.
  void SetAboutBox(QDialog& about_box) { AboutBox = &about_box; }

  // Asks for the firmware file, showing `folder` first (empty: the toolkit's choice): the chosen
  // path, or empty text when the user cancels. A modal file dialog with no filter and no title
  // unless replaced, which tests do so that nothing waits for a person.
  std::function<QString(const QString& folder)> OpenDialog;

  QStatusBar* StatusBar;
  // The status bar's own text: what a HEX or S-record file built. A hint covers it while the
  // pointer is on the hint's control.
  QLabel* StatusText;
  PortComboBox* ComboBox_Port;
  QPushButton* Button_OpenFile;
  QLineEdit* Edit_FileName;
  QPushButton* Button_Start;
  StepProgressBar* ProgressBar1;
  ActivityIndicator* ActivityIndicator1;
  ToggleSwitch* ToggleSwitch1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  CircleShape* Shape1;
  QLabel* Label_CRC;
  QLabel* Label_CRC_FD;
  CircleShape* Shape2;
  CircleShape* Shape3;
  QTimer* Timer1;

  TFormBorderStyle BorderStyle() const { return Controller.BorderStyle(); }

 signals:
  // The window has been closed and no run is left in it: the program may end now.
  void Finished();

 public slots:
  void FileExit1Execute();
  void HelpAbout1Execute();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TKernoFormInspector;

  void CreateControls();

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

  KernoController Controller{*this};
  QDialog* AboutBox = nullptr;
};

}  // namespace kerno
