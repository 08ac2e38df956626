/*
 * Routes a dropped file to a callback. The filter watches the window and each child that accepts
 * drops, and claims drag enter, move and drop events that carry exactly one local file. Once the
 * drop lands, it defers the callback to the event loop.
 */
#include "ui/qt/file_drop.hpp"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <utility>

namespace kerno {

FileDrop::FileDrop(QWidget& window, std::function<void(const QString& path)> dropped)
    : QObject(&window), dropped_(std::move(dropped)) {
  window.setAcceptDrops(true);
  window.installEventFilter(this);
  // Only controls that exist and accept drops at this moment are watched.
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (control->acceptDrops()) {
      control->installEventFilter(this);
    }
  }
}

QString FileDrop::DroppedFile(const QMimeData& data) {
  const QList<QUrl> urls = data.urls();
  // Two files, one remote URL or no URL at all give an empty string, and the filter then passes
  // the event on untouched.
  return urls.size() == 1 && urls.front().isLocalFile() ? urls.front().toLocalFile() : QString();
}

bool FileDrop::eventFilter(QObject* /*watched*/, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return false;
  }
  // The enter and move events derive from the drop event.
  auto* drag = static_cast<QDropEvent*>(event);
  const QString file = DroppedFile(*drag->mimeData());
  if (file.isEmpty()) {
    return false;
  }
  drag->acceptProposedAction();
  if (type == QEvent::Drop) {
    QTimer::singleShot(0, this, [this, file] { dropped_(file); });
  }
  return true;
}

}  // namespace kerno
