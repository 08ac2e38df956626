/*
 * Polls the top-level widgets every 10 ms while the watcher lives. Each visible QMessageBox is
 * recorded in seen_ and passed to inspect_ if one was given. It is then dismissed by a click on
 * its first button, so a modal box raised by the code under test closes from inside its own event
 * loop.
 */
#include "message_box_watcher.hpp"

#include <QAbstractButton>
#include <QApplication>

namespace kerno {

MessageBoxWatcher::MessageBoxWatcher(std::function<void(const SeenMessageBox&)> inspect)
    : inspect_(std::move(inspect)) {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] { DismissVisibleBoxes(); });
  timer_.start();
}

void MessageBoxWatcher::DismissVisibleBoxes() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box == nullptr || !box->isVisible()) {
      continue;
    }
    SeenMessageBox seen{box->windowTitle(),
                        box->text(),
                        box->icon(),
                        box->standardButtons(),
                        box->parentWidget() != nullptr,
                        box->width(),
                        box->buttons().front()->text()};
    seen_.push_back(seen);
    if (inspect_) {
      inspect_(seen);
    }
    box->buttons().front()->click();
  }
}

}  // namespace kerno
