/*
 * Checks what closing the main window does. With no upload running, closing by the close box or
 * FileExit1Execute emits Finished once, hides the window, shows no box and leaves errClosing.
 * During an upload against a simulated device, a CloseWhen poller closes the window at a chosen
 * moment while Start's click is still running. The run must then stop and show one error box
 * before Finished, paint Shape1 red and free the port. A last test checks that a new window
 * uploads in full once the device has abandoned the image cut off mid-stream.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <ostream>

#include "message_box_watcher.hpp"
#include "other_program.hpp"
#include "tools/simulated_device.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

using UiClosing = WindowTest;

struct CloseWay {
  const char* name;
  std::function<void(TKernoForm&)> close;
};

TEST_F(UiClosing, ClosingWithoutARunEndsTheProgramAtOnceAndShowsNothing) {
  const CloseWay ways[] = {
      {"close box", [](TKernoForm& window) { window.close(); }},
      {"FileExit1Execute", [](TKernoForm& window) { window.FileExit1Execute(); }},
  };
  for (const CloseWay& way : ways) {
    SCOPED_TRACE(way.name);
    // A fresh window is made for each way, since the previous one has been closed.
    form = std::make_unique<TKernoForm>();
    form->show();
    QSignalSpy finished(form.get(), &TKernoForm::Finished);
    MessageBoxWatcher boxes;

    way.close(*form);

    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(Fields().PortError(), errClosing);
  }
}

// Closes the window from within the run once `moment` holds.
class CloseWhen {
 public:
  CloseWhen(TKernoForm& window, std::function<bool()> moment) {
    timer_.setInterval(5);
    // The window is captured by reference, so it must outlive this poller; stopping the timer
    // before closing makes the close happen only once.
    QObject::connect(&timer_, &QTimer::timeout, [this, &window, moment = std::move(moment)] {
      if (moment()) {
        timer_.stop();
        window.close();
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

struct RunMoment {
  const char* name;
  sim::DeviceBehaviour behaviour;
  // Polled every 5 ms; it turns true at the point in the run where the window is to be closed.
  std::function<bool(const TKernoForm&)> moment;
};

sim::DeviceBehaviour Silent() {
  sim::DeviceBehaviour behaviour;
  behaviour.answer_announce = false;
  return behaviour;
}

sim::DeviceBehaviour Slow() {
  sim::DeviceBehaviour behaviour;
  behaviour.baud = 115200;
  behaviour.pause_every = 512;
  return behaviour;
}

void PrintTo(const RunMoment& moment, std::ostream* out) { *out << moment.name; }

class UiClosingDuringARun : public WindowTest, public ::testing::WithParamInterface<RunMoment> {};

TEST_P(UiClosingDuringARun, RunStopsTheUserIsToldAndOnlyThenTheProgramEnds) {
  sim::SimulatedDevice device(GetParam().behaviour);
  device.Start(/*register_port=*/true);
  LoadFile(WriteFile(QStringLiteral("firmware.bin"), TestImage(60000)));
  DropDown();
  form->ComboBox_Port->setCurrentIndex(0);

  QSignalSpy finished(form.get(), &TKernoForm::Finished);
  std::optional<int> finished_behind_box;
  std::optional<bool> window_shown_behind_box;
  MessageBoxWatcher boxes([&](const SeenMessageBox&) {
    // Recorded when the box appears, so the test can check that Finished had not yet been emitted
    // and the window was already hidden at that point.
    finished_behind_box = finished.count();
    window_shown_behind_box = form->isVisible();
  });
  CloseWhen close(*form, [this] { return GetParam().moment(*form); });

  form->Button_Start->click();

  ASSERT_EQ(boxes.Seen().size(), 1U);
  EXPECT_EQ(boxes.Seen().front().text, QStringLiteral("Ошибка порта (2)\nЗагрузка остановлена: окно закрыто"));
  EXPECT_EQ(boxes.Seen().front().caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(finished_behind_box, 0);
  EXPECT_EQ(window_shown_behind_box, false);
  EXPECT_EQ(finished.count(), 1);
  // The restored border must not bring the closed window back.
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Shape1->BrushColor(), clRed);
  EXPECT_NE(Fields().PortError(), errNone);
  // Released: another program can take the port now.
  EXPECT_TRUE(kerno::testing::PortIsFree(device.PortName()));

  // Destroying the window must not emit Finished a second time.
  form.reset();
  EXPECT_EQ(finished.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, UiClosingDuringARun,
    ::testing::Values(
        RunMoment{"WhileAnnouncing", Silent(), [](const TKernoForm& window) { return window.Timer1->isActive(); }},
        RunMoment{"WhileStreaming", Slow(), [](const TKernoForm& window) { return window.BorderStyle() == bsNone; }}),
    [](const auto& info) { return std::string(info.param.name); });

// A window closed mid-stream leaves the device inside that image. Once the device has given up
// on it, the next window's Start uploads in full. The device's silence limit is one a loaded
// machine's host does not reach in the middle of the second upload.
TEST_F(UiClosing, NextWindowUploadsOnceTheDeviceGaveUpOnAnImageClosedMidStream) {
  sim::DeviceBehaviour behaviour = Slow();
  behaviour.abandon_after = std::chrono::seconds(2);
  sim::SimulatedDevice device(behaviour);
  device.Start(/*register_port=*/true);
  LoadFile(WriteFile(QStringLiteral("firmware.bin"), TestImage(60000)));
  DropDown();
  form->ComboBox_Port->setCurrentIndex(0);
  {
    MessageBoxWatcher boxes;
    CloseWhen close(*form, [this] { return form->BorderStyle() == bsNone; });
    form->Button_Start->click();
    ASSERT_EQ(boxes.Seen().size(), 1U);
  }
  // Waits up to 30 s for the device to give up on the first image after its 2-second silence
  // limit, before a new window starts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return device.Log().uploads_abandoned == 1; }, 30000));

  form = std::make_unique<TKernoForm>();
  form->show();
  const QByteArray image = TestImage(7000);
  LoadFile(WriteFile(QStringLiteral("next.bin"), image));
  DropDown();
  form->ComboBox_Port->setCurrentIndex(0);
  MessageBoxWatcher boxes;

  form->Button_Start->click();

  EXPECT_TRUE(boxes.Seen().empty());
  for (CircleShape* shape : {form->Shape1, form->Shape2, form->Shape3}) {
    EXPECT_EQ(shape->BrushColor(), clLime);
  }
  // The device must hold exactly the 7000 bytes of the second image, with nothing left over from
  // the first.
  EXPECT_EQ(device.Log().image, std::vector<std::uint8_t>(image.begin(), image.end()));
}

}  // namespace
}  // namespace kerno
