#pragma once

namespace kerno::win32 {

// A window that the main window shows modally and that belongs to the program's shell (the
// About box): the window library knows it by this alone.
class ModalWindow {
 public:
  virtual ~ModalWindow() = default;
  // Shows the window, keeps the main window from taking input until it closes, and returns its
  // modal result.
  virtual int ShowModal() = 0;
};

}  // namespace kerno::win32
