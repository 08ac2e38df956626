#pragma once

#include <QApplication>

namespace kerno {

// The application object. An exception that escapes an event handler does not end the program:
// its message is shown in an error box captioned with the application's name, and the event
// loop goes on.
class KernoApplication : public QApplication {
  Q_OBJECT

 public:
  KernoApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kerno
