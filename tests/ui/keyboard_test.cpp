// The window driven by the keyboard alone, as a user without a mouse does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <optional>

#include "message_box_watcher.hpp"
#include "tools/simulated_device.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

// A key as the user presses it: to an open list, or else to the focused control. (The offscreen
// platform may leave a closed list's window with the focus, so the key does not go by the
// focused window.)
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* target = popup == nullptr                  ? QApplication::focusWidget()
                    : popup->focusWidget() != nullptr ? popup->focusWidget()
                                                      : popup;
  QTest::keyClick(target, key, modifiers);
}

class UiKeyboard : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowShownLimit));
  }
};

struct EnterKey {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

const EnterKey kEnterKeys[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
};

TEST_F(UiKeyboard, EnterPressesTheFocusedButton) {
  sim::SimulatedDevice device;
  device.Start(/*register_port=*/true);
  for (const EnterKey& enter : kEnterKeys) {
    SCOPED_TRACE(enter.name);
    int dialogs = 0;
    const QString file = WriteFile(QStringLiteral("firmware.bin"), TestImage(3000));
    form->OpenDialog = [&dialogs, file](const QString&) {
      ++dialogs;
      return file;
    };
    form->Button_OpenFile->setFocus();

    Press(enter.key, enter.modifiers);

    EXPECT_EQ(dialogs, 1);
    DropDown();
    form->ComboBox_Port->setCurrentIndex(0);
    form->Button_Start->setFocus();
    MessageBoxWatcher boxes;

    Press(enter.key, enter.modifiers);

    EXPECT_EQ(device.Log().image.size(), 3000U);
    EXPECT_EQ(form->Shape1->BrushColor(), clLime);
    EXPECT_TRUE(boxes.Seen().empty());
  }
}

TEST_F(UiKeyboard, EnterOnAnyOtherControlStartsNothing) {
  int dialogs = 0;
  form->OpenDialog = [&dialogs](const QString&) {
    ++dialogs;
    return QString();
  };
  ASSERT_TRUE(form->ComboBox_Port->hasFocus());

  Press(Qt::Key_Return);

  EXPECT_EQ(dialogs, 0);
}

// The file dialog, once it is up: types a name into its field and presses Enter. A dialog
// still up after some seconds is cancelled, so that a failure never waits for a person.
class TypeIntoFileDialog {
 public:
  explicit TypeIntoFileDialog(QString name) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this, name = std::move(name)] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) {
        return;
      }
      if (!typed_) {
        typed_ = true;
        // The dialog opens with its file name field ready to type into.
        QWidget* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QTest::keyClicks(field, name);
        // The field offers the name it completes in a list of its own; Escape closes it.
        if (QApplication::activePopupWidget() != nullptr) {
          Press(Qt::Key_Escape);
        }
        QTest::keyClick(field, Qt::Key_Return);
      } else if (++ticks_waited_ == 250) {
        dialog->reject();
      }
    });
    timer_.start();
  }

  bool Typed() const { return typed_; }

 private:
  QTimer timer_;
  bool typed_ = false;
  int ticks_waited_ = 0;
};

// Tab to the list, pick, Tab to "Открыть", Enter, type the name, Enter, Tab to "Старт", Enter.
TEST_F(UiKeyboard, UploadWithTheKeyboardAlone) {
  sim::SimulatedDevice device;
  device.Start(/*register_port=*/true);
  WriteFile(QStringLiteral("firmware.bin"), TestImage(5000));
  // The dialog opens in the folder the program was started in.
  const QString started_in = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(folder.path()));
  MessageBoxWatcher boxes;
  // The window opens with the focus in the list; Tab round to it from the open button.
  form->Button_OpenFile->setFocus();
  Press(Qt::Key_Tab);
  ASSERT_TRUE(form->ComboBox_Port->hasFocus());

  // The list drops down, rebuilt from the ports found; Down picks the first, Enter takes it.
  Press(Qt::Key_Down, Qt::AltModifier);
  ASSERT_EQ(form->ComboBox_Port->count(), 1);
  Press(Qt::Key_Down);
  Press(Qt::Key_Return);
  EXPECT_EQ(form->ComboBox_Port->currentText().toStdString(), device.PortName() + " — simulated device");

  Press(Qt::Key_Tab);
  ASSERT_TRUE(form->Button_OpenFile->hasFocus());
  TypeIntoFileDialog dialog(QStringLiteral("firmware.bin"));
  Press(Qt::Key_Return);
  QDir::setCurrent(started_in);
  ASSERT_TRUE(dialog.Typed());
  // A window manager gives the activation back to the window once the dialog is gone; the
  // offscreen platform does not.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowShownLimit));
  EXPECT_EQ(form->Edit_FileName->text(), QStringLiteral("firmware.bin"));

  Press(Qt::Key_Tab);
  ASSERT_TRUE(form->Button_Start->hasFocus());
  Press(Qt::Key_Return);

  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_EQ(device.Log().image.size(), 5000U);
  for (CircleShape* shape : {form->Shape1, form->Shape2, form->Shape3}) {
    EXPECT_EQ(shape->BrushColor(), clLime);
  }
}

}  // namespace
}  // namespace kerno
