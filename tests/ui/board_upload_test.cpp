// The window against an emulated board that runs the device's own receiver: scripts/test-device.sh
// boots the board under QEMU, names its port and the image in KERNO_BOARD_PORT and
// KERNO_BOARD_IMAGE, runs this program on a display with a window manager, and then reads the
// image back from the board's memory.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "message_box_watcher.hpp"
#include "serial/discovery/simulated_port_registry.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

using UiOnABoard = WindowTest;

TEST_F(UiOnABoard, UploadPaintsEveryIndicatorLimeAndShowsNoBox) {
  const char* port = std::getenv("KERNO_BOARD_PORT");
  const char* image = std::getenv("KERNO_BOARD_IMAGE");
  ASSERT_TRUE(port != nullptr && image != nullptr) << "scripts/test-device.sh names the board's port and the image";
  // Listed as a plugged-in adapter would be, so the port is picked from the list as a person does.
  const SimulatedPortRegistration listed(port);
  ASSERT_TRUE(listed.registered());
  LoadFile(QString::fromLocal8Bit(image));
  DropDown();
  ASSERT_EQ(form->ComboBox_Port->count(), 1);
  form->ComboBox_Port->setCurrentIndex(0);
  // The list names the port, then what it is.
  ASSERT_TRUE(form->ComboBox_Port->currentText().startsWith(QString::fromLocal8Bit(port)))
      << form->ComboBox_Port->currentText().toStdString();
  ASSERT_TRUE(form->Button_Start->isEnabled());

  MessageBoxWatcher boxes;
  // A board that never answers leaves the window announcing: the window is closed after a minute,
  // which stops the run with a box.
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [this] { form->close(); });
  bound.start(60000);

  form->Button_Start->click();

  for (const SeenMessageBox& box : boxes.Seen()) {
    ADD_FAILURE() << "box: " << box.caption.toStdString() << ": " << box.text.toStdString();
  }
  for (CircleShape* shape : {form->Shape1, form->Shape2, form->Shape3}) {
    EXPECT_EQ(shape->BrushColor(), clLime);
  }
  EXPECT_EQ(form->Label1->text(), form->Label2->text());
  EXPECT_EQ(form->Label_CRC_FD->text(), form->Label_CRC->text());
  EXPECT_EQ(Fields().PortError(), errNone);
  std::printf("[  board   ] size %s, CRC %s\n", form->Label2->text().toUtf8().constData(),
              form->Label_CRC_FD->text().toUtf8().constData());
}

}  // namespace
}  // namespace kerno
