#pragma once

#include <QDialog>

class QFrame;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace kerno {

// The About box: four placeholder captions and an empty picture area. Created hidden at
// start-up and shown modally from the main window.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  TAboutBox();

  QFrame* Panel1;
  QPushButton* OKButton;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;

 protected:
  // No button of the box is a cancel button, so Escape closes nothing.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kerno
