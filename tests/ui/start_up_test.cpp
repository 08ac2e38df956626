/*
 * Checks the start-up helpers: TrySetStyle applying a named style sheet and, when asked, reporting
 * a missing one; RunStartUp turning an escaping exception into exit code 3 with a Critical box and
 * otherwise passing the callable's code through; and an exception from an event handler, which is
 * shown in a box while the program goes on. Each test records boxes with MessageBoxWatcher and
 * checks their text, caption, buttons and icon.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <stdexcept>

#include "app/qt/start_up_guard.hpp"
#include "app/qt/style_manager.hpp"
#include "message_box_watcher.hpp"

namespace kerno {
namespace {

// The style sheet is the application's: leave it as the next test expects it.
class UiStartUp : public ::testing::Test {
 protected:
  // The style sheet is set on qApp for the whole process, so without this reset it would carry
  // into later tests.
  void TearDown() override { qApp->setStyleSheet(QString()); }
};

TEST_F(UiStartUp, AquaGraphiteIsFoundAmongTheProgramsOwnResources) {
  MessageBoxWatcher boxes;

  EXPECT_TRUE(TrySetStyle(kAquaGraphite, /*report=*/true));

  EXPECT_TRUE(boxes.Seen().empty());
  // A selector from the sheet proves that its text was applied.
  EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QProgressBar::chunk")));
}

TEST_F(UiStartUp, MissingStyleIsReportedInABoxWithACloseButton) {
  MessageBoxWatcher boxes;

  EXPECT_FALSE(TrySetStyle(QStringLiteral("Plain Chalk"), /*report=*/true));

  ASSERT_EQ(boxes.Seen().size(), 1U);
  EXPECT_EQ(boxes.Seen().front().text, QStringLiteral("Style 'Plain Chalk' not found"));
  EXPECT_EQ(boxes.Seen().front().buttons, QMessageBox::Close);
  // A missing style changes nothing, so the sheet stays as TearDown left it: empty.
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

TEST_F(UiStartUp, MissingStyleWithoutReportIsSilent) {
  MessageBoxWatcher boxes;

  EXPECT_FALSE(TrySetStyle(QStringLiteral("Plain Chalk"), /*report=*/false));

  EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(UiStartUp, ExceptionEscapingStartUpEndsWithExitCode3AndAStopBox) {
  MessageBoxWatcher boxes;

  // The return type is spelt out so that a lambda that only throws still returns int.
  const int exit_code = RunStartUp([]() -> int { throw std::runtime_error("layout cannot be loaded"); });

  EXPECT_EQ(exit_code, 3);
  ASSERT_EQ(boxes.Seen().size(), 1U);
  EXPECT_EQ(boxes.Seen().front().text, QStringLiteral("Abnormal program termination"));
  // The start-up box is captioned with the executable's file name, unlike the event handler's box.
  EXPECT_EQ(boxes.Seen().front().caption, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
  EXPECT_EQ(boxes.Seen().front().icon, QMessageBox::Critical);
}

TEST_F(UiStartUp, StartUpThatReturnsGivesItsExitCode) {
  MessageBoxWatcher boxes;

  EXPECT_EQ(RunStartUp([] { return 0; }), 0);

  EXPECT_TRUE(boxes.Seen().empty());
}

// An object whose every event handler fails.
class FailingHandler : public QObject {
 protected:
  // Every event delivered to this object throws, so sendEvent alone is enough to trigger the
  // failure.
  bool event(QEvent*) override { throw std::runtime_error("handler failed"); }
};

TEST_F(UiStartUp, ExceptionEscapingAnEventHandlerIsShownAndTheProgramGoesOn) {
  MessageBoxWatcher boxes;
  FailingHandler handler;
  QEvent event(QEvent::User);

  QCoreApplication::sendEvent(&handler, &event);

  ASSERT_EQ(boxes.Seen().size(), 1U);
  EXPECT_EQ(boxes.Seen().front().text, QStringLiteral("handler failed"));
  // This box takes the application name as its caption.
  EXPECT_EQ(boxes.Seen().front().caption, QCoreApplication::applicationName());
}

}  // namespace
}  // namespace kerno
