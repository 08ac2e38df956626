/*
 * Drives the main window's Start button against a simulated device on a pseudo-terminal and checks
 * what the window shows during and after each run: the three indicator shapes, the labels, the
 * progress bar, message boxes and whether the port is free again. Each test starts a device,
 * prepares the window through the fixture (load a file, run discovery, pick the only port) and
 * installs a MessageBoxWatcher before clicking Start. The checks after each click rely on the run
 * having ended by the time click() returns. RunProbe and the watcher callbacks sample the window
 * mid-run, while the run lets it process events.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

#include "image/crc32.hpp"
#include "message_box_watcher.hpp"
#include "other_program.hpp"
#include "tools/simulated_device.hpp"
#include "ui/qt/activity_indicator.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "ui/qt/step_progress_bar.hpp"
#include "ui/qt/toggle_switch.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

// Calls `probe` every few milliseconds while a run lets the window process its events.
class RunProbe {
 public:
  // The timer ticks only while an event loop runs, so the probe fires during the click's run and
  // not between statements of the test; 5 ms is fine enough to catch the short connected phase.
  explicit RunProbe(std::function<void()> probe) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, std::move(probe));
    timer_.start();
  }

 private:
  // Held by value: when the RunProbe leaves scope, the timer is destroyed and the probe stops
  // firing.
  QTimer timer_;
};

class UiStartFlow : public WindowTest {
 protected:
  // A device on a pseudo-terminal, listed by the port discovery.
  void StartDevice(sim::DeviceBehaviour behaviour = {}) {
    // Called once per test, before Prepare, with register_port set so that discovery lists the
    // device.
    device.emplace(behaviour);
    device->Start(/*register_port=*/true);
  }

  // What a person does before pressing Start: load the file, open the port list, pick the port.
  void Prepare(const QByteArray& image) {
    LoadFile(WriteFile(QStringLiteral("firmware.bin"), image));
    DropDown();
    // The simulated device must be the only port discovered, so that index 0 is its port.
    ASSERT_EQ(form->ComboBox_Port->count(), 1);
    form->ComboBox_Port->setCurrentIndex(0);
    ASSERT_TRUE(form->Button_Start->isEnabled());
  }

  // The controls that every Start flow gives back, whatever the outcome.
  void ExpectControlsRestored() const {
    // Whatever the outcome, the window returns to a sizeable border with a width bound above 250,
    // a stopped activity indicator, the switch off, an empty bar and usable port and open
    // controls.
    EXPECT_EQ(form->BorderStyle(), bsSizeable);
    EXPECT_GT(form->maximumWidth(), 250);
    EXPECT_FALSE(form->ActivityIndicator1->Animate());
    EXPECT_EQ(form->ToggleSwitch1->State(), tssOff);
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_TRUE(form->ComboBox_Port->isEnabled());
    EXPECT_TRUE(form->Button_OpenFile->isEnabled());
  }

  // The window holds the device's port no longer: another program can take it.
  void ExpectPortReleased() const { EXPECT_TRUE(kerno::testing::PortIsFree(device->PortName())); }

  // Optional so that each test can choose the device's behaviour before constructing it; it lives
  // for the whole test, keeping the pseudo-terminal open for the port checks.
  std::optional<sim::SimulatedDevice> device;
};

TEST_F(UiStartFlow, SuccessfulUploadPaintsEveryIndicatorLimeAndShowsNoBox) {
  StartDevice();
  const QByteArray image = TestImage(10000);
  Prepare(image);
  MessageBoxWatcher boxes;
  bool seen_connected = false;
  // Latches on the first tick that sees the switch on, so the connected layout is checked once;
  // seen_connected later proves that such a tick happened.
  RunProbe probe([&] {
    if (form->ToggleSwitch1->State() == tssOn && !seen_connected) {
      seen_connected = true;
      // The device has answered: no border, and nothing that could start a second run or load.
      EXPECT_EQ(form->BorderStyle(), bsNone);
      EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
      EXPECT_TRUE(form->isVisible());
      EXPECT_FALSE(form->ComboBox_Port->isEnabled());
      EXPECT_FALSE(form->Button_Start->isEnabled());
      EXPECT_FALSE(form->Button_OpenFile->isEnabled());
    }
  });

  form->Button_Start->click();

  EXPECT_TRUE(seen_connected);
  EXPECT_TRUE(boxes.Seen().empty());
  for (CircleShape* shape : {form->Shape1, form->Shape2, form->Shape3}) {
    EXPECT_EQ(shape->BrushColor(), clLime);
  }
  // Both labels show the image's byte count, 10000, and the device's CRC label must match the
  // file's.
  EXPECT_EQ(form->Label1->text(), QStringLiteral("10000"));
  EXPECT_EQ(form->Label2->text(), QStringLiteral("10000"));
  EXPECT_EQ(form->Label_CRC_FD->text(), form->Label_CRC->text());
  EXPECT_EQ(Fields().PortError(), errNone);
  EXPECT_TRUE(form->Button_Start->isEnabled());
  ExpectControlsRestored();
  ExpectPortReleased();
  EXPECT_TRUE(form->isVisible());
  // The device's log proves that the bytes arrived unchanged and that the announced size was the
  // file's.
  const sim::DeviceLog log = device->Log();
  EXPECT_EQ(log.image, std::vector<std::uint8_t>(image.begin(), image.end()));
  EXPECT_EQ(log.announced_size, 10000U);
}

// 101 chunks give 101 steps against a bar that ends at 100: the extra step must leave the bar at
// 100, neither lower nor wrapped.
TEST_F(UiStartFlow, ProgressBarStopsFullWhenARunTakesOneStepMoreThanItsRange) {
  StartDevice();
  // 6464 bytes: 101 chunks of 64, and a step after each one.
  Prepare(TestImage(6464));
  MessageBoxWatcher boxes;
  std::vector<int> positions;
  QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int value) { positions.push_back(value); });

  form->Button_Start->click();

  // At least the final reset to 0 and one step before it.
  ASSERT_GE(positions.size(), 2U);
  EXPECT_EQ(positions.back(), 0);  // the Start flow empties it after the run
  positions.pop_back();
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.back(), 100);
  EXPECT_EQ(form->Shape1->BrushColor(), clLime);
}

// Expected colours for one faulty device: Shape1 is red in every case, and the two flags choose
// Shape2 and Shape3.
struct VerdictCase {
  const char* name;
  sim::DeviceBehaviour behaviour;
  bool shape2_red;
  bool shape3_red;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const VerdictCase& verdict_case, std::ostream* out) { *out << verdict_case.name; }

class UiStartFlowVerdict : public UiStartFlow, public ::testing::WithParamInterface<VerdictCase> {};

// The device reports a length one off the file's; the table expects Shape2 red.
sim::DeviceBehaviour LengthOffByOne() {
  sim::DeviceBehaviour behaviour;
  behaviour.length_error = 1;
  return behaviour;
}

sim::DeviceBehaviour WrongCrc() {
  sim::DeviceBehaviour behaviour;
  // The device's CRC differs from the file's; the table expects Shape3 red.
  behaviour.crc_error = 0x00010000;
  return behaviour;
}

// The device never pauses; only Shape1 turns red.
sim::DeviceBehaviour NeverPauses() {
  sim::DeviceBehaviour behaviour;
  behaviour.pauses = false;
  return behaviour;
}

// The device answers and reports, so the link stays errNone and no box appears; only the verdict
// colours differ.
TEST_P(UiStartFlowVerdict, FailedVerdictWithoutLinkFailureShowsNoBoxAndPaintsShape1Red) {
  StartDevice(GetParam().behaviour);
  Prepare(TestImage(5000));
  MessageBoxWatcher boxes;

  form->Button_Start->click();

  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_EQ(Fields().PortError(), errNone);
  EXPECT_EQ(form->Shape1->BrushColor(), clRed);
  EXPECT_EQ(form->Shape2->BrushColor(), GetParam().shape2_red ? clRed : clLime);
  EXPECT_EQ(form->Shape3->BrushColor(), GetParam().shape3_red ? clRed : clLime);
  ExpectControlsRestored();
  ExpectPortReleased();
}

// The name generator gives each instance its case name, e.g. ".../Length".
INSTANTIATE_TEST_SUITE_P(Checks, UiStartFlowVerdict,
                         ::testing::Values(VerdictCase{"Length", LengthOffByOne(), true, false},
                                           VerdictCase{"Crc", WrongCrc(), false, true},
                                           VerdictCase{"NoPause", NeverPauses(), false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Three ways a port fails to open, each checked in one pass: a held port, an empty name and a path
// with no device.
TEST_F(UiStartFlow, PortThatCannotBeOpenedIsReportedAndLeavesShape2And3Idle) {
  StartDevice();
  Prepare(TestImage(100));
  // Another program holds the device.
  kerno::testing::OtherProgram other_program;
  ASSERT_TRUE(other_program.Takes(device->PortName()));

  const struct {
    const char* why;
    QString name;
  } cases[] = {
      {"held by another program", QString::fromStdString(device->PortName())},
      {"empty name", QString()},
      {"no such device", QStringLiteral("/dev/kerno-no-such-port")},
  };
  for (const auto& port : cases) {
    SCOPED_TRACE(port.why);
    // The edit text overrides the chosen port; "before" in Label1 proves that a failed open writes
    // no count.
    form->ComboBox_Port->setEditText(port.name);
    form->Label1->setText(QStringLiteral("before"));
    std::optional<bool> list_disabled_behind_box;
    // The callback runs while the box is up, recording that the port list is disabled then;
    // ExpectControlsRestored later shows it enabled again.
    MessageBoxWatcher boxes(
        [&](const SeenMessageBox&) { list_disabled_behind_box = !form->ComboBox_Port->isEnabled(); });

    form->Button_Start->click();

    ASSERT_EQ(boxes.Seen().size(), 1U);
    const SeenMessageBox& box = boxes.Seen().front();
    // The cause may follow on a second line.
    EXPECT_EQ(box.text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Ошибка порта (1)"));
    EXPECT_EQ(box.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::Ok);
    EXPECT_FALSE(box.has_owner);
    EXPECT_EQ(list_disabled_behind_box, true);
    EXPECT_EQ(form->Shape1->BrushColor(), clRed);
    // No check ran, so Shape2 and Shape3 stay in the idle colour.
    EXPECT_EQ(form->Shape2->BrushColor(), InactiveCaptionTextColour());
    EXPECT_EQ(form->Shape3->BrushColor(), InactiveCaptionTextColour());
    EXPECT_EQ(form->Label1->text(), QStringLiteral("before"));
    EXPECT_EQ(Fields().PortError(), errOpen);
    ExpectControlsRestored();
  }
}

// A successful first run leaves Shape2 lime; the failing second run must reset all three shapes
// before its box appears.
TEST_F(UiStartFlow, SecondPressTurnsEveryIndicatorIdleFirst) {
  StartDevice();
  Prepare(TestImage(1000));
  {
    // Scoped so that the first run's watcher is gone before the second watcher records colours.
    MessageBoxWatcher boxes;
    form->Button_Start->click();
    ASSERT_EQ(form->Shape2->BrushColor(), clLime);
  }
  form->ComboBox_Port->setEditText(QStringLiteral("/dev/kerno-no-such-port"));
  std::vector<QColor> behind_box;
  MessageBoxWatcher boxes([&](const SeenMessageBox&) {
    for (CircleShape* shape : {form->Shape1, form->Shape2, form->Shape3}) {
      behind_box.push_back(shape->BrushColor());
    }
  });

  form->Button_Start->click();

  EXPECT_EQ(behind_box, std::vector<QColor>(3, InactiveCaptionTextColour()));
}

// The device hangs up after 2048 of 20000 bytes, mid-stream.
TEST_F(UiStartFlow, LinkFailureDuringTheRunIsReportedAfterTheVerdict) {
  sim::DeviceBehaviour hangs_up;
  hangs_up.hang_up_after = 2048;
  StartDevice(hangs_up);
  Prepare(TestImage(20000));
  std::optional<QString> sent_behind_box;
  // Records Label1 at the moment the box shows, to prove that the verdict was painted first.
  MessageBoxWatcher boxes([&](const SeenMessageBox&) { sent_behind_box = form->Label1->text(); });

  form->Button_Start->click();

  ASSERT_EQ(boxes.Seen().size(), 1U);
  // The code's line, then why: the device hung up.
  EXPECT_EQ(boxes.Seen().front().text,
            QStringLiteral("Ошибка порта (2)\nНе удалось прочитать состояние порта: устройство отключено или "
                           "разорвало связь"));
  EXPECT_EQ(boxes.Seen().front().caption, QStringLiteral("Ошибка"));
  // The run painted its verdict before the box came up.
  ASSERT_TRUE(sent_behind_box.has_value());
  // The label no longer shows the text "Label1", so the run has already written to it.
  EXPECT_NE(*sent_behind_box, QStringLiteral("Label1"));
  EXPECT_NE(Fields().PortError(), errNone);
  EXPECT_EQ(form->Shape1->BrushColor(), clRed);
  ExpectControlsRestored();
}

// A weak_ptr to the image taken before the run expires once a new file replaces it, so neither the
// form nor the finished run keeps the old image alive.
TEST_F(UiStartFlow, OlderImageIsReleasedOnceNothingReadsIt) {
  StartDevice();
  Prepare(TestImage(3000));
  MessageBoxWatcher boxes;
  std::weak_ptr<const std::vector<std::uint8_t>> sent = Fields().FirmwareData();

  form->Button_Start->click();
  LoadFile(WriteFile(QStringLiteral("next.bin"), TestImage(10)));

  // Nothing reads the old image any more, so nothing keeps it.
  EXPECT_TRUE(sent.expired());
  EXPECT_EQ(Fields().FirmwareSize(), 10U);
}

}  // namespace
}  // namespace kerno
