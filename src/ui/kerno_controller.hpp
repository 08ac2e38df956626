#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "protocol/announce_schedule.hpp"
#include "protocol/front_end.hpp"
#include "protocol/wire_trace.hpp"
#include "serial/discovery/port_discovery.hpp"
#include "serial/channel/serial_channel.hpp"
#include "ui/kerno_view.hpp"

namespace kerno {

// The main window's state and handlers, the same for every toolkit. The window owns one, creates
// its controls, runs FormCreate, and then forwards each event to the handler of the same name;
// everything the handlers show goes back through the view. During an upload the controller is
// the run's front end: the run lets the window's messages through at its polls, so the window
// stays live and a close reaches the run as a closed port and errClosing.
class KernoController final : public TransferFrontEnd {
 public:
  // Touches neither the view nor any port: the window may still be building its controls.
  explicit KernoController(KernoView& view) : view_(view) {}
  ~KernoController() override = default;
  KernoController(const KernoController&) = delete;
  KernoController& operator=(const KernoController&) = delete;

  void FormCreate();
  // The close is never refused: `CanClose` keeps the value it came with.
  void FormCloseQuery(bool& CanClose);
  void FormClose();
  void FormDestroy();
  void Button_StartClick();
  void FileOpen1Execute();
  // What the open button does with the file it asks for, for a file given another way (dropped
  // on the window). Nothing during a run, whose image stays the one it announced.
  void LoadFirmware(const std::filesystem::path& path);
  void ComboBox_PortChange();
  void Timer1Timer();

  // The user closes the window (or FileExit1Execute asks to): FormCloseQuery, then FormClose.
  // True when the window is to go: the window then hides itself but stays in being, because a
  // run in progress still paints it and tells the user how it ended. EndProgram follows once no
  // run is left, at once when none was running.
  bool CloseRequested();

  TFormBorderStyle BorderStyle() const { return border_style_; }
  bool Running() const { return running_; }

  // The run's front end.
  void ProcessMessages() override;
  void Idle(const LineWait& wait) override;
  bool ClockAnnounces(AnnounceSchedule* schedule) override;
  void DeviceAnswered() override;
  void StepProgress(std::uint32_t sent, std::uint32_t size) override;
  void ShowVerdict(const Verdict& verdict) override;

 private:
  friend class KernoControllerInspector;

  // The port behind the list's text: the name of the listed port it shows, or else the text
  // itself, a name typed by hand.
  std::string PortNameOf(const std::string& text) const;
  std::uint8_t OpenPort(const std::string& name);
  // Opens the log of this run when $KERNO_TRACE asks for one.
  void StartTrace(const std::string& port_name);
  std::uint32_t SendFirmware(const std::uint8_t* data, std::uint32_t size);
  // Every way out of a Start, an exception included: Timer1 stopped and given no schedule, the
  // trace and the port closed, the controls back; the left circle follows the run's `result`
  // (0: red), which stays 0 when the run did not return.
  void EndRun(std::uint32_t result);
  void ClosePort();
  // Each step of closing the window closes the port and marks it closing, so that a run still
  // under way stops at its next check.
  void ClosePortForClosing();
  void SetBorderStyle(TFormBorderStyle style);
  void PaintIndicators(IndicatorColour colour);
  void EnableStart();
  // A file whose bare name is "0" is loaded all the same: loaded-ness is the image, not its name.
  bool FirmwareLoaded() const { return FirmwareData != nullptr; }

  KernoView& view_;

  // UTF-8 text; "0" until the first load.
  std::string FirmwareName;
  // Shared with every run that sends it, so a later load can never free the bytes being sent.
  std::shared_ptr<const std::vector<std::uint8_t>> FirmwareData;
  // Where the image was loaded from: a trace is never written over it.
  std::filesystem::path firmware_path_;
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

  // The log of the run in progress, when $KERNO_TRACE names a file.
  std::unique_ptr<WireTrace> trace_;
  // What Timer1 fires while the run announces; null otherwise.
  AnnounceSchedule* announce_ = nullptr;
  // The ports of the last discovery, as the list shows them.
  std::vector<PortInfo> listed_ports_;
  TFormBorderStyle border_style_ = bsSingle;
  // The last run's device confirmed the image: its box then says so before why the link failed.
  bool device_confirmed_ = false;
  bool start_enabled_ = false;
  bool running_ = false;
  bool closed_ = false;
};

}  // namespace kerno
