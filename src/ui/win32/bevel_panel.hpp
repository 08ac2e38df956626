#pragma once

#include "ui/win32/drawn_control.hpp"

namespace kerno::win32 {

// A panel with a lowered one-pixel bevel: dark along the top and left, light along the bottom
// and right. The controls inside it are its children; their colour and drawing requests go on
// to the panel's parent.
class BevelPanel : public DrawnControl {
 public:
  BevelPanel() : DrawnControl(L"KernoBevelPanel") {}

  void Create(HWND parent, const RECT& place, int id);

 protected:
  void Paint(HDC dc, const RECT& area) override;
};

}  // namespace kerno::win32
