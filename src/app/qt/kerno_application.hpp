#pragma once

#include <QApplication>
#include <QTranslator>

namespace kerno {

// The application object. An exception that escapes an event handler does not end the program:
// its message is shown in an error box captioned with the application's name, and the event
// loop goes on. Qt's own texts (the file dialog, the buttons of a box) are in Russian, as the
// window is, whatever the locale.
class KernoApplication : public QApplication {
  Q_OBJECT

 public:
  KernoApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QTranslator qt_russian_;
};

}  // namespace kerno
