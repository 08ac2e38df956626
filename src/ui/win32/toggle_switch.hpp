#pragma once

#include <string>

#include "ui/win32/drawn_control.hpp"

namespace kerno::win32 {

// A two-state switch that only displays its state: a rounded track with a thumb at the left
// (off) or right (on), and beside it the caption of the current state, which is also the
// window's text.
class ToggleSwitch : public DrawnControl {
 public:
  ToggleSwitch(std::wstring on_caption, std::wstring off_caption);

  void SetState(bool on);
  bool IsOn() const { return on_; }

 protected:
  void Paint(HDC dc, const RECT& area) override;

 private:
  std::wstring on_caption_;
  std::wstring off_caption_;
  bool on_ = false;
};

}  // namespace kerno::win32
