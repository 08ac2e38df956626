#pragma once

// A window without a toolkit for the controller's tests: it keeps what the controller shows,
// answers the file dialog with a path set beforehand, records each message box with the state
// of the window behind it, and ticks Timer1 from its message pump.

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/kerno_controller.hpp"
#include "ui/kerno_view.hpp"

namespace kerno::testing {

class FakeKernoView final : public KernoView {
 public:
  // What the window looks like at one moment.
  struct Look {
    std::map<TextControl, std::string> texts{{TextControl::Label1, "Label1"},
                                             {TextControl::Label2, "Label2"},
                                             {TextControl::Label_CRC, "Label_CRC"},
                                             {TextControl::Label_CRC_FD, "Label_CRC"},
                                             {TextControl::Edit_FileName, "Выберите файл..."}};
    std::map<EnabledControl, bool> enabled{{EnabledControl::ComboBox_Port, true},
                                           {EnabledControl::Button_OpenFile, true},
                                           {EnabledControl::Button_Start, false}};
    std::array<IndicatorColour, 3> shapes{IndicatorColour::Idle, IndicatorColour::Idle, IndicatorColour::Idle};
    TToggleSwitchState switch_state = tssOff;
    bool animate = false;
    TFormBorderStyle border = bsSingle;
    int progress = 0;
    bool timer = false;
    int programs_ended = 0;
  };

  struct Box {
    std::string caption;
    std::string text;
    Look behind;
  };

  // The window's events reach this controller.
  void Attach(KernoController& controller) { controller_ = &controller; }

  Look look;
  std::vector<Box> boxes;
  std::string port_text = "Выберите порт...";
  std::vector<std::string> port_items;
  std::string status_text;
  // What the user picks in the file dialog; empty: cancels.
  std::filesystem::path chosen_file;
  // The folder each file dialog opened in.
  std::vector<std::filesystem::path> dialog_folders;
  // What the user does while the run lets messages through; runs at every pump.
  std::function<void()> user;

  void SetText(TextControl control, const std::string& text) override { look.texts[control] = text; }
  void SetEnabled(EnabledControl control, bool enabled) override { look.enabled[control] = enabled; }
  void SetShapeColour(ShapeControl shape, IndicatorColour colour) override {
    look.shapes[static_cast<std::size_t>(shape)] = colour;
  }
  void SetSwitchState(TToggleSwitchState state) override { look.switch_state = state; }
  void SetActivityAnimate(bool animate) override { look.animate = animate; }
  void SetBorderStyle(TFormBorderStyle style) override { look.border = style; }
  void SetProgressStep(int step) override { progress_step_ = step; }
  void StepProgress() override { look.progress = std::min(100, look.progress + progress_step_); }
  void SetProgressPosition(int position) override { look.progress = position; }
  std::string PortText() const override { return port_text; }
  void SetPortItems(const std::vector<std::string>& items) override {
    port_items = items;
    port_text.clear();
  }
  void ShowMessageBox(const std::string& caption, const std::string& text) override {
    boxes.push_back({caption, text, look});
  }
  void SetStatusText(const std::string& text) override { status_text = text; }
  std::filesystem::path ExecuteOpenDialog(const std::filesystem::path& folder) override {
    dialog_folders.push_back(folder);
    return chosen_file;
  }
  void ProcessMessages() override {
    if (look.timer && std::chrono::steady_clock::now() - last_tick_ >= std::chrono::milliseconds(100)) {
      last_tick_ = std::chrono::steady_clock::now();
      controller_->Timer1Timer();
    }
    if (user) {
      user();
    }
  }
  void SetTimer(bool enabled) override {
    look.timer = enabled;
    last_tick_ = std::chrono::steady_clock::now();
  }
  void EndProgram() override { ++look.programs_ended; }

 private:
  KernoController* controller_ = nullptr;
  int progress_step_ = 10;
  std::chrono::steady_clock::time_point last_tick_;
};

}  // namespace kerno::testing
