#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace kerno {

struct SeenMessageBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  bool has_owner = false;
  int width = 0;
  QString button_text;
};

// Every message box that appears while the watcher lives is recorded and then dismissed with
// its first button, so that no test ever waits for a person. `inspect` runs while the box is
// still up, for tests that check what the window looks like behind it.
class MessageBoxWatcher {
 public:
  explicit MessageBoxWatcher(std::function<void(const SeenMessageBox&)> inspect = {});

  const std::vector<SeenMessageBox>& Seen() const { return seen_; }

 private:
  void DismissVisibleBoxes();

  std::function<void(const SeenMessageBox&)> inspect_;
  std::vector<SeenMessageBox> seen_;
  QTimer timer_;
};

}  // namespace kerno
