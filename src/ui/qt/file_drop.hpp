#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace kerno {

// A file dragged onto the window, wherever it is let go: over the window or over any control,
// the text fields included, which would otherwise take the file's address as text or refuse it.
// A drag that carries anything but one local file is left to the controls as before.
class FileDrop : public QObject {
 public:
  // Watches `window` and its controls from now on; `dropped` gets the file's path once the drop
  // is over, so that whatever it shows does not hold up the program the file came from.
  FileDrop(QWidget& window, std::function<void(const QString& path)> dropped);

  // The one local file that `data` carries; empty for anything else.
  static QString DroppedFile(const QMimeData& data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> dropped_;
};

}  // namespace kerno
