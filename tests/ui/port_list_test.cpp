/*
 * Tests the window's port list. DropDown rebuilds it from discovery, which sees the simulators
 * that StartDevices registers and any ports a FakeSysfs plugs. Items reads the list as shown, and
 * ItemOf gives the text a simulator's entry carries. The tests cover an empty discovery and its
 * error box, order and duplicates, a port held by another program, how discovery and loading
 * together enable Start, typed text, the scrolling of a long item and the popup's width. The last
 * test checks that Start opens the picked port, as seen in the device log and the first indicator.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

#include "message_box_watcher.hpp"
#include "fake_sysfs.hpp"
#include "other_program.hpp"
#include "pty_pair.hpp"
#include "tools/simulated_device.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

class UiPortList : public WindowTest {
 protected:
  // Simulated devices, listed for the discovery while they run.
  void StartDevices(int count) {
    // Each device registers its port, so discovery sees it as long as it stays in `devices`.
    // Clearing the vector removes it again.
    for (int i = 0; i < count; ++i) {
      devices.push_back(std::make_unique<sim::SimulatedDevice>());
      devices.back()->Start(/*register_port=*/true);
    }
  }

  QStringList Items() const {
    QStringList items;
    for (int i = 0; i < form->ComboBox_Port->count(); ++i) {
      items << form->ComboBox_Port->itemText(i);
    }
    return items;
  }

  static QString NameOf(const sim::SimulatedDevice& device) { return QString::fromStdString(device.PortName()); }
  // How the list shows a running simulator.
  static QString ItemOf(const sim::SimulatedDevice& device) {
    return NameOf(device) + QStringLiteral(" — simulated device");
  }

  // Owns the simulators. Destroying them, at the test's end or on clear(), takes their ports away
  // from discovery.
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
};

TEST_F(UiPortList, NoPortTellsTheUserAndEmptiesTheList) {
  MessageBoxWatcher boxes;

  // One discovery with no device registered.
  DropDown();

  ASSERT_EQ(boxes.Seen().size(), 1U);
  EXPECT_EQ(boxes.Seen().front().text, QStringLiteral("Устройтво не обнаружено"));
  EXPECT_EQ(boxes.Seen().front().caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(boxes.Seen().front().buttons, QMessageBox::Ok);
  EXPECT_EQ(boxes.Seen().front().icon, QMessageBox::NoIcon);
  // The box has no parent widget.
  EXPECT_FALSE(boxes.Seen().front().has_owner);
  EXPECT_TRUE(Items().isEmpty());
  EXPECT_TRUE(form->ComboBox_Port->currentText().isEmpty());
  EXPECT_EQ(Fields().PortCount(), 0);
  // With no port found, Start stays disabled.
  EXPECT_FALSE(form->Button_Start->isEnabled());
}

TEST_F(UiPortList, PortsAreListedOnceInAscendingOrderAndNoneIsPicked) {
  StartDevices(2);
  MessageBoxWatcher boxes;

  DropDown();
  // Dropping down twice proves that a rebuild replaces the items rather than adding to them: two
  // items, not four.
  DropDown();

  QStringList expected{ItemOf(*devices[0]), ItemOf(*devices[1])};
  // The expected order puts shorter texts first and sorts texts of equal length by character. An
  // item ending in 9 therefore comes before one ending in 10.
  std::sort(expected.begin(), expected.end(),
            [](const QString& a, const QString& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
  EXPECT_EQ(Items(), expected);
  EXPECT_EQ(Fields().PortCount(), 2);
  // Discovery lists the ports but picks none.
  EXPECT_TRUE(form->ComboBox_Port->currentText().isEmpty());
  EXPECT_TRUE(boxes.Seen().empty());
  // No file is loaded yet.
  EXPECT_FALSE(form->Button_Start->isEnabled());
}

TEST_F(UiPortList, PortHeldByAnotherProgramIsNotListed) {
  StartDevices(2);
  kerno::testing::OtherProgram other_program;
  // ASSERT that the port is really held before discovery runs, or the check below would prove
  // nothing.
  ASSERT_TRUE(other_program.Takes(devices[0]->PortName()));

  DropDown();

  EXPECT_EQ(Items(), QStringList{ItemOf(*devices[1])});
  EXPECT_EQ(Fields().PortCount(), 1);
}

TEST_F(UiPortList, PortsFoundAfterALoadEnableStartWhateverTheFileIsCalled) {
  // "0" is also the name that means "no file yet"; a file called so is loaded all the same.
  for (const QString& file_name : {QStringLiteral("firmware.bin"), QStringLiteral("0")}) {
    SCOPED_TRACE(file_name.toStdString());
    // A new window for each pass, so Start's state does not carry over. Devices do pile up, and
    // the second pass has two.
    form = std::make_unique<TKernoForm>();
    StartDevices(1);
    LoadFile(WriteFile(file_name, TestImage(100)));
    // Loading alone does not enable Start while no port has been found.
    ASSERT_FALSE(form->Button_Start->isEnabled());

    DropDown();

    EXPECT_TRUE(form->Button_Start->isEnabled());
  }
}

TEST_F(UiPortList, LoadAfterPortsWereFoundEnablesStart) {
  StartDevices(1);
  DropDown();
  ASSERT_FALSE(form->Button_Start->isEnabled());

  // Uses the name "0" to show that it counts as a real file when loaded after discovery.
  LoadFile(WriteFile(QStringLiteral("0"), TestImage(100)));

  EXPECT_TRUE(form->Button_Start->isEnabled());
}

TEST_F(UiPortList, DiscoveryThatFindsNothingLeavesAnEnabledStartEnabled) {
  StartDevices(1);
  LoadFile(WriteFile(QStringLiteral("firmware.bin"), TestImage(100)));
  DropDown();
  ASSERT_TRUE(form->Button_Start->isEnabled());
  // Stops every simulator, so the next discovery finds nothing.
  devices.clear();
  MessageBoxWatcher boxes;

  DropDown();

  EXPECT_EQ(boxes.Seen().size(), 1U);
  EXPECT_EQ(Fields().PortCount(), 0);
  // Start stays enabled even though PortCount has dropped to 0.
  EXPECT_TRUE(form->Button_Start->isEnabled());
}

TEST_F(UiPortList, TypedTextStaysUntilTheListDropsDown) {
  StartDevices(1);
  // Text typed by hand, not one of the items.
  form->ComboBox_Port->setEditText(QStringLiteral("/dev/ttyUSB7"));
  EXPECT_EQ(form->ComboBox_Port->currentText(), QStringLiteral("/dev/ttyUSB7"));

  DropDown();

  // The rebuild clears the typed text and leaves nothing picked.
  EXPECT_TRUE(form->ComboBox_Port->currentText().isEmpty());
  form->ComboBox_Port->setCurrentIndex(0);
  EXPECT_EQ(form->ComboBox_Port->currentText(), ItemOf(*devices[0]));
}

// An item is longer than the field: once picked, the field shows its start, the port's name.
TEST_F(UiPortList, PickedItemShowsThePortNameFirst) {
  StartDevices(1);
  DropDown();
  // Closes the popup, so the Down key goes to the closed combo box, which steps to the next item.
  form->ComboBox_Port->hidePopup();

  QTest::keyClick(form->ComboBox_Port, Qt::Key_Down);

  ASSERT_EQ(form->ComboBox_Port->currentText(), ItemOf(*devices[0]));
  // A cursor at 0 keeps the field scrolled to its start, where the port name is.
  EXPECT_EQ(form->ComboBox_Port->lineEdit()->cursorPosition(), 0);
}

// The field keeps showing the name when the keyboard comes back to it: Tab selects the whole
// text but leaves it scrolled to its start.
TEST_F(UiPortList, TabIntoTheFieldShowsThePortName) {
  StartDevices(1);
  // Keyboard focus moves only in an active window, so the test waits for activation first.
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowShownLimit));
  DropDown();
  form->ComboBox_Port->setCurrentIndex(0);
  form->Button_OpenFile->setFocus();

  QTest::keyClick(form->Button_OpenFile, Qt::Key_Tab);

  ASSERT_TRUE(form->ComboBox_Port->hasFocus());
  const QLineEdit& field = *form->ComboBox_Port->lineEdit();
  // The whole text is selected, yet the cursor stays at 0.
  EXPECT_EQ(field.selectedText(), ItemOf(*devices[0]));
  EXPECT_EQ(field.cursorPosition(), 0);
}

// The dropped list is as wide as its longest item needs, so every item shows whole, within the
// screen: one longer than the screen fills its width.
TEST_F(UiPortList, DroppedListIsAsWideAsItsItemsWithinTheScreen) {
  StartDevices(1);

  form->ComboBox_Port->showPopup();

  QAbstractItemView& list = *form->ComboBox_Port->view();
  ASSERT_TRUE(list.isVisible());
  const QString item = ItemOf(*devices[0]);
  // Precondition: the item is wider than the closed field, so a list only as wide as the field
  // would cut it off.
  ASSERT_GT(list.fontMetrics().horizontalAdvance(item), form->ComboBox_Port->width());
  EXPECT_GE(list.viewport()->width(), list.fontMetrics().horizontalAdvance(item));
  form->ComboBox_Port->hidePopup();

  // Plugs the simulator's port as ttyUSB0. The first item, asserted below to be wider than the
  // screen, then appears on the next popup.
  kerno::testing::FakeSysfs machine;
  machine.Plug("ttyUSB0", devices[0]->PortName());
  form->ComboBox_Port->showPopup();

  const QRect screen = form->screen()->availableGeometry();
  ASSERT_GT(list.fontMetrics().horizontalAdvance(form->ComboBox_Port->itemText(0)), screen.width());
  // Clamped to the screen: the popup starts at the screen's left edge and spans its full width.
  EXPECT_EQ(list.window()->geometry().left(), screen.left());
  EXPECT_EQ(list.window()->width(), screen.width());
  form->ComboBox_Port->hidePopup();
}

TEST_F(UiPortList, EachPortShowsItsDescriptionAndStartOpensThePickedOne) {
  kerno::testing::FakeSysfs machine;
  kerno::testing::PtyPair acm;
  kerno::testing::PtyPair uart;
  StartDevices(1);
  machine.Plug("ttyUSB0", devices[0]->PortName());
  machine.Plug("ttyACM0", acm.SlavePath());
  machine.Plug("ttyS0", uart.SlavePath());
  LoadFile(WriteFile(QStringLiteral("firmware.bin"), TestImage(2000)));

  DropDown();

  const QString adapter = QString::fromStdString(machine.DevicePath("ttyUSB0") + " — " +
                                                 kerno::testing::FakeSysfs::kAdapterDescription + ", " +
                                                 machine.StableName());
  // Shown order: the ACM port, the UART, the adapter, then the simulator itself.
  ASSERT_EQ(Items(), (QStringList{QString::fromStdString(machine.DevicePath("ttyACM0") + " — " +
                                                         kerno::testing::FakeSysfs::kAcmDescription),
                                  QString::fromStdString(machine.DevicePath("ttyS0") + " — " +
                                                         kerno::testing::FakeSysfs::kUartDescription),
                                  adapter, ItemOf(*devices[0])}));
  // Index 2 is the adapter entry, whose device is the simulator's own port. The image reaching the
  // simulator therefore shows that the picked entry's port was opened.
  form->ComboBox_Port->setCurrentIndex(2);
  ASSERT_EQ(form->ComboBox_Port->currentText(), adapter);
  MessageBoxWatcher boxes;

  form->Button_Start->click();

  EXPECT_TRUE(boxes.Seen().empty());
  // All 2000 bytes of the loaded image reached the device.
  EXPECT_EQ(devices[0]->Log().image.size(), 2000U);
  EXPECT_EQ(form->Shape1->BrushColor(), clLime);
}

}  // namespace
}  // namespace kerno
