#pragma once

#include <windows.h>

#include "ui/win32/owned_window.hpp"

namespace kerno::win32 {

// A child window that the program paints itself (the circles, the switch, the activity
// indicator). It keeps the font it is given, so that it draws text in the window's font, and
// paints through a memory bitmap, so that a redraw never flickers.
class DrawnControl : public OwnedWindow {
 public:
  virtual ~DrawnControl() = default;

  // Makes the window as a child of `parent` at `place` (client pixels of the parent).
  void Create(HWND parent, const RECT& place, int id, DWORD style = 0);

 protected:
  explicit DrawnControl(const wchar_t* class_name) : class_name_(class_name) {}

  // Draws the whole control; `area` is its client rectangle, already filled with the surface.
  virtual void Paint(HDC dc, const RECT& area) = 0;
  virtual void TimerTick() {}

  void Redraw() const;
  HFONT Font() const { return font_; }

 private:
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  void PaintBuffered();

  const wchar_t* class_name_;
  HFONT font_ = nullptr;
};

}  // namespace kerno::win32
