#include "ui/kerno_controller.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>

#include "image/crc32.hpp"
#include "image/firmware_image.hpp"
#include "image/image_summary.hpp"
#include "platform/environment_value.hpp"
#include "platform/utf8_path.hpp"
#include "protocol/firmware_transfer.hpp"
#include "serial/discovery/port_discovery.hpp"
#include "ui/link_failure_text.hpp"
#include "ui/load_failure_text.hpp"
#include "ui/port_failure_text.hpp"

namespace kerno {
namespace {

// The one caption of every box the window shows.
const std::string kErrorCaption = "Ошибка";

// The longest a run's idle poll sleeps on the port before the window's messages get their
// turn: a waiting run spins no core, and the window answers within this.
constexpr std::chrono::milliseconds kPumpInterval{20};

// Runs its action when the scope is left, by a return or by an exception.
template <typename Action>
class OnScopeExit {
 public:
  explicit OnScopeExit(Action action) : action_(std::move(action)) {}
  ~OnScopeExit() { action_(); }
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  Action action_;
};

}  // namespace

void KernoController::FormCreate() {
  PortCount = 0;
  FirmwareName = std::to_string(0);
  FirmwareFile = 0;
  view_.SetSwitchState(tssOff);
}

void KernoController::FormCloseQuery(bool& /*CanClose*/) { ClosePortForClosing(); }

void KernoController::FormClose() { ClosePortForClosing(); }

void KernoController::FormDestroy() { ClosePortForClosing(); }

void KernoController::ClosePortForClosing() {
  ClosePort();
  Port.SetError(errClosing);
}

bool KernoController::CloseRequested() {
  bool can_close = true;
  FormCloseQuery(can_close);
  if (!can_close) {
    return false;
  }
  FormClose();
  if (!closed_) {
    closed_ = true;
    // A close from within a run ends the program only once the Start flow has told the user.
    if (!running_) {
      view_.EndProgram();
    }
  }
  return true;
}

void KernoController::Button_StartClick() {
  std::uint32_t result = 0;
  // An exception from the engine or the view leaves through here too: Timer1 must not keep the
  // run's schedule once its stack is gone, nor the port stay held and the window dead.
  const OnScopeExit end_run([&] { EndRun(result); });
  const std::string port_name = PortNameOf(view_.PortText());
  view_.SetActivityAnimate(true);
  view_.SetSwitchState(tssOff);
  view_.SetEnabled(EnabledControl::ComboBox_Port, false);
  // A second run, or a load, from within this one would take its port or its image away.
  view_.SetEnabled(EnabledControl::Button_Start, false);
  view_.SetEnabled(EnabledControl::Button_OpenFile, false);
  running_ = true;
  PaintIndicators(IndicatorColour::Idle);

  if (OpenPort(port_name) != 0) {
    view_.ShowMessageBox(kErrorCaption, PortOpenFailureText(Port.OpenFailureDetails()));
  } else {
    // The run keeps its own reference to the image it sends.
    const std::shared_ptr<const std::vector<std::uint8_t>> image = FirmwareData;
    StartTrace(port_name);
    result = SendFirmware(image != nullptr ? image->data() : nullptr, FirmwareSize);
    trace_.reset();
    if (PortError() != errNone) {
      view_.ShowMessageBox(kErrorCaption, LinkFailureText(PortError(), device_confirmed_));
    }
  }
}

void KernoController::EndRun(std::uint32_t result) {
  ClockAnnounces(nullptr);
  trace_.reset();
  SetBorderStyle(bsSizeable);
  view_.SetActivityAnimate(false);
  view_.SetSwitchState(tssOff);
  view_.SetProgressPosition(0);
  ClosePort();
  view_.SetEnabled(EnabledControl::ComboBox_Port, true);
  view_.SetShapeColour(ShapeControl::Shape1, result != 0 ? IndicatorColour::Lime : IndicatorColour::Red);
  view_.SetEnabled(EnabledControl::Button_Start, start_enabled_);
  view_.SetEnabled(EnabledControl::Button_OpenFile, true);
  running_ = false;
  if (closed_) {
    view_.EndProgram();
  }
}

void KernoController::FileOpen1Execute() {
  // Firmware builds land in one folder again and again.
  const std::filesystem::path path = view_.ExecuteOpenDialog(firmware_path_.parent_path());
  if (!path.empty()) {
    LoadFirmware(path);
  }
}

void KernoController::LoadFirmware(const std::filesystem::path& path) {
  // As the open button is then: the run keeps the image, its length and CRC that it announced.
  if (running_) {
    return;
  }
  LoadResult loaded = LoadFirmwareFile(path);
  if (const auto* failure = std::get_if<LoadError>(&loaded)) {
    // The image, its name and its CRC stay those of the last load that worked.
    view_.ShowMessageBox(kErrorCaption, LoadFailureText(PathText(path), *failure));
    return;
  }
  FirmwareImage& image = std::get<FirmwareImage>(loaded);
  // What a HEX or S-record file built; a raw file says nothing, and clears what the last one said.
  const std::string summary = ImageSummary(image);
  FirmwareName = image.name;
  firmware_path_ = path;
  FirmwareSize = image.size();
  FirmwareCRC = image.crc;
  FirmwareData = std::move(image.bytes);
  view_.SetText(TextControl::Edit_FileName, FirmwareName);
  if (PortCount != 0) {
    EnableStart();
  }
  view_.SetText(TextControl::Label_CRC, CrcDisplayForm(FirmwareCRC));
  view_.SetStatusText(summary);
}

void KernoController::ComboBox_PortChange() {
  listed_ports_ = DiscoverPorts();
  std::vector<std::string> items;
  for (const auto& port : listed_ports_) {
    items.push_back(PortDisplayText(port));
  }
  view_.SetPortItems(items);
  PortCount = static_cast<std::int32_t>(listed_ports_.size());
  if (PortCount == 0) {
    view_.ShowMessageBox(kErrorCaption, "Устройтво не обнаружено");
  } else if (FirmwareLoaded()) {
    EnableStart();
  }
}

void KernoController::Timer1Timer() {
  if (announce_ != nullptr) {
    announce_->Fire();
  }
}

std::string KernoController::PortNameOf(const std::string& text) const {
  for (const auto& port : listed_ports_) {
    if (text == PortDisplayText(port)) {
      return port.name;
    }
  }
  return text;
}

void KernoController::StartTrace(const std::string& port_name) {
  const std::string path = EnvironmentValueOr("KERNO_TRACE", "");
  if (path.empty()) {
    return;
  }
  // Each run is appended, so a trace holds every attempt of a session. A file that cannot be
  // written costs the upload nothing: the run goes ahead without a log.
  std::string why;
  trace_ = WireTrace::Open(PathFromUtf8(path), /*append=*/true,
                           {{firmware_path_, "the firmware file"}, {PathFromUtf8(port_name), "the port"}}, why);
  if (trace_ != nullptr) {
    trace_->Start(port_name, FirmwareSize, FirmwareCRC, Port.RefusedSettings());
  }
}

std::uint8_t KernoController::OpenPort(const std::string& name) { return static_cast<std::uint8_t>(Port.Open(name)); }

std::uint32_t KernoController::SendFirmware(const std::uint8_t* data, std::uint32_t size) {
  view_.SetProgressStep(1);
  const RunEnd end = kerno::SendFirmware(Port, *this, data, size, FirmwareCRC, trace_.get());
  device_confirmed_ = end.DeviceConfirmed();
  // The left circle follows the checks alone; a link that failed after them is the box's to tell.
  return end.verdict.result();
}

void KernoController::ClosePort() { Port.Close(); }

void KernoController::ProcessMessages() { view_.ProcessMessages(); }

void KernoController::Idle(const LineWait& wait) {
  Port.WaitForLine(wait.room, std::min(wait.until, std::chrono::steady_clock::now() + kPumpInterval));
}

// Timer1 keeps the period, so the frames go out from the window's own message loop.
bool KernoController::ClockAnnounces(AnnounceSchedule* schedule) {
  announce_ = schedule;
  view_.SetTimer(schedule != nullptr);
  return true;
}

void KernoController::DeviceAnswered() {
  view_.SetActivityAnimate(false);
  view_.SetSwitchState(tssOn);
  SetBorderStyle(bsNone);
}

void KernoController::StepProgress(std::uint32_t /*sent*/, std::uint32_t /*size*/) { view_.StepProgress(); }

void KernoController::ShowVerdict(const Verdict& verdict) {
  view_.SetText(TextControl::Label1, std::to_string(verdict.sent));
  view_.SetText(TextControl::Label2, std::to_string(verdict.reported_length));
  view_.SetText(TextControl::Label_CRC_FD, CrcDisplayForm(verdict.reported_crc));
  PaintIndicators(IndicatorColour::Lime);
  switch (verdict.failed) {
    case FailedCheck::Pause:
      view_.SetShapeColour(ShapeControl::Shape1, IndicatorColour::Red);
      break;
    case FailedCheck::Length:
      view_.SetShapeColour(ShapeControl::Shape2, IndicatorColour::Red);
      break;
    case FailedCheck::Crc:
      view_.SetShapeColour(ShapeControl::Shape3, IndicatorColour::Red);
      break;
    case FailedCheck::None:
      break;
  }
}

void KernoController::SetBorderStyle(TFormBorderStyle style) {
  // The frame goes at every XON that ends a pause; changing it each time would only flicker.
  if (style != border_style_) {
    border_style_ = style;
    view_.SetBorderStyle(style);
  }
}

void KernoController::PaintIndicators(IndicatorColour colour) {
  for (ShapeControl shape : {ShapeControl::Shape1, ShapeControl::Shape2, ShapeControl::Shape3}) {
    view_.SetShapeColour(shape, colour);
  }
}

void KernoController::EnableStart() {
  start_enabled_ = true;
  view_.SetEnabled(EnabledControl::Button_Start, true);
}

}  // namespace kerno
