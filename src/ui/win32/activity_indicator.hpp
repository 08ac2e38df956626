#pragma once

#include "ui/win32/drawn_control.hpp"

namespace kerno::win32 {

// Five white dots that chase each other round a circle, slowing at the top and rushing at the
// bottom, one frame every 50 ms while animating; nothing is drawn while it stands still.
class ActivityIndicator : public DrawnControl {
 public:
  ActivityIndicator() : DrawnControl(L"KernoActivityIndicator") {}

  void SetAnimate(bool animate);
  bool Animate() const { return animate_; }

 protected:
  void Paint(HDC dc, const RECT& area) override;
  void TimerTick() override;

 private:
  bool animate_ = false;
  int frame_ = 0;
};

}  // namespace kerno::win32
