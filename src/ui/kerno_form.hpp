#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/front_end.hpp"
#include "serial/serial_channel.hpp"
#include "ui/window_border.hpp"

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

// The main window. It owns every control and all the state that the engine's pieces share, and
// each of its handlers is a few lines that call into the engine and paint the outcome. During an
// upload it is the run's front end: the run lets the window's own events run at every poll, so
// the window stays live and a close reaches the run as a closed port and errClosing.
class TKernoForm : public QMainWindow, public TransferFrontEnd {
  Q_OBJECT

 public:
  TKernoForm();
  ~TKernoForm() override;

  // The box that HelpAbout1Execute shows; the window does not own it.
  void SetAboutBox(QDialog& about_box) { AboutBox = &about_box; }

  // Asks for the firmware file: the chosen path, or empty text when the user cancels. A modal
  // file dialog with no filter and no title unless replaced, which tests do so that nothing
  // waits for a person.
  std::function<QString()> OpenDialog;

  QStatusBar* StatusBar;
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

  TFormBorderStyle BorderStyle() const { return border_style_; }

 signals:
  // The window has been closed and no run is left in it: the program may end now.
  void Finished();

 public slots:
  void FormCreate();
  void FormCloseQuery(bool& CanClose);
  void FormClose();
  void FormDestroy();
  void Button_StartClick();
  void FileOpen1Execute();
  void ComboBox_PortChange();
  void Timer1Timer();
  void FileExit1Execute();
  void HelpAbout1Execute();

 protected:
  void closeEvent(QCloseEvent* event) override;

  // The run's front end.
  void ProcessMessages() override;
  void SetAnnounceTimer(bool enabled) override;
  void DeviceAnswered() override;
  void StepProgress(std::uint32_t sent, std::uint32_t size) override;
  void ShowVerdict(const Verdict& verdict) override;

 private:
  friend class TKernoFormInspector;

  void CreateControls();
  void SetBorderStyle(TFormBorderStyle style);
  void PaintIndicatorsIdle();
  std::uint8_t OpenPort(const std::string& name);
  std::uint32_t SendFirmware(const std::uint8_t* data, std::uint32_t size);
  void ClosePort();
  // A file whose bare name is "0" is loaded all the same: loaded-ness is the image, not its name.
  bool FirmwareLoaded() const { return FirmwareData != nullptr; }

  std::string FirmwareName;
  // Shared with every run that sends it, so a later load can never free the bytes being sent.
  std::shared_ptr<const std::vector<std::uint8_t>> FirmwareData;
  std::uint32_t FirmwareSize = 0;
  // The engine reads a file whole and closes it before the load returns, so no handle outlives
  // a load and this stays 0.
  int FirmwareFile = 0;
  std::int32_t PortCount = 0;
  std::uint32_t FirmwareCRC = 0;
  // The open port and the run's status: PortHandle and PortError are what it holds.
  SerialChannel Port;
  PortHandleType PortHandle() const { return Port.Handle(); }
  LinkStatus PortError() const { return Port.Error(); }

  QDialog* AboutBox = nullptr;
  TFormBorderStyle border_style_ = bsSingle;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace kerno
