/*
 * Checks the window's fixed layout against a table of controls. Each row gives the name findChild
 * looks up, the control's place in window coordinates and its size, the text it starts with, the
 * status bar hint under the pointer, and whether it is enabled. TextOf reads the shown text of
 * whichever widget kind the control is. StatusOver moves the mouse to a control's centre and reads
 * the status bar. Further tests pin the caption, the fixed 250 by 263 size and the window flags,
 * the centring, the idle states, the tab order and how the circle is drawn.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include "ui/qt/activity_indicator.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "ui/qt/step_progress_bar.hpp"
#include "ui/qt/toggle_switch.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

using UiLayout = WindowTest;

struct ControlRow {
  const char* name;
  // Measured from the window's top-left corner, not the parent's, because the test maps the
  // control's origin into the form.
  QRect geometry;
  const char* text;    // what the control shows before anything has run
  const char* status;  // what the status bar reads with the pointer over the control
  bool enabled;
};

// The hint test walks these rows in order. An empty hint right after one with text therefore
// proves that the earlier hint was cleared.
const ControlRow kControls[] = {
    {"Label1", {49, 8, 44, 16}, "Label1", "", true},
    {"Label2", {159, 8, 44, 16}, "Label2", "", true},
    {"Label3", {17, 112, 44, 16}, "Статус", "", true},
    {"Shape1", {28, 192, 65, 46}, "", "Красный - повторите еще раз ", true},
    {"Label_CRC", {49, 58, 72, 16}, "Label_CRC", "", true},
    {"Label_CRC_FD", {159, 60, 72, 16}, "Label_CRC", "", true},
    {"Shape2", {94, 192, 65, 46}, "", "Красный - повторите еще раз ", true},
    {"Shape3", {159, 192, 65, 46}, "", "Красный - повторите еще раз ", true},
    {"StatusBar", {0, 244, 250, 19}, "", "", true},
    {"ComboBox_Port", {8, 80, 145, 24}, "Выберите порт...", "Выберите порт", true},
    {"Button_OpenFile", {159, 30, 75, 25}, "Открыть", "Выберите файл прошивки", true},
    // Disabled controls count as the window under the pointer: their hints never show.
    {"Edit_FileName", {8, 30, 145, 24}, "Выберите файл...", "", false},
    {"Button_Start", {159, 80, 75, 25}, "Старт", "", false},
    {"ProgressBar1", {8, 168, 234, 21}, "", "", true},
    {"ActivityIndicator1", {176, 122, 32, 32}, "", "", true},
    {"ToggleSwitch1", {17, 134, 142, 20}, "Ожидание", "", false},
};

// The first matching type wins. Kinds not listed here, such as shapes, the progress bar and the
// activity indicator, read as an empty string, which is what their rows expect.
QString TextOf(const QWidget& control) {
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    return label->text();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    return button->text();
  }
  if (const auto* edit = qobject_cast<const QLineEdit*>(&control)) {
    return edit->text();
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(&control)) {
    return combo->currentText();
  }
  if (const auto* toggle = qobject_cast<const ToggleSwitch*>(&control)) {
    return toggle->Caption();
  }
  if (const auto* status = qobject_cast<const QStatusBar*>(&control)) {
    return status->currentMessage();
  }
  return {};
}

// Moves the pointer into the middle of a control and reads the status bar.
QString StatusOver(TKernoForm& form, QWidget& control) {
  // mouseMove targets the form, so the control's centre is first mapped into the form's
  // coordinates.
  QTest::mouseMove(&form, control.mapTo(&form, control.rect().center()));
  // Lets the pointer's events reach the status bar before it is read.
  QCoreApplication::processEvents();
  return form.StatusBar->currentMessage();
}

TEST_F(UiLayout, ControlsStandWhereTheLayoutPutsThemWithTheirTextsAndStates) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr);
    // mapTo gives the position inside the window, whatever container the control sits in.
    EXPECT_EQ(control->mapTo(form.get(), QPoint(0, 0)), row.geometry.topLeft());
    EXPECT_EQ(control->size(), row.geometry.size());
    EXPECT_EQ(TextOf(*control), QString::fromUtf8(row.text));
    EXPECT_EQ(control->isEnabled(), row.enabled);
    // No control has a tooltip; hints show only in the status bar.
    EXPECT_TRUE(control->toolTip().isEmpty());
  }
}

TEST_F(UiLayout, StatusBarShowsTheHintOfTheControlUnderThePointerOnly) {
  for (const ControlRow& row : kControls) {
    SCOPED_TRACE(row.name);
    auto* control = form->findChild<QWidget*>(QString::fromLatin1(row.name));
    EXPECT_EQ(StatusOver(*form, *control), QString::fromUtf8(row.status));
  }
  // An empty part of the window, right after a control with a hint.
  StatusOver(*form, *form->Button_OpenFile);
  // (240, 120) lies outside every row's rectangle: right of the activity indicator (x 176 to 207)
  // and below Start (y 80 to 104).
  QTest::mouseMove(form.get(), QPoint(240, 120));
  QCoreApplication::processEvents();
  EXPECT_EQ(form->StatusBar->currentMessage(), QString());
}

TEST_F(UiLayout, StartShowsItsHintOnceItIsEnabled) {
  // Once enabled, Start shows its hint; its table row expects none because it starts disabled.
  form->Button_Start->setEnabled(true);
  EXPECT_EQ(StatusOver(*form, *form->Button_Start), QStringLiteral("Запуск процесса"));
}

TEST_F(UiLayout, WindowHasItsCaptionFixedClientAreaAndNoMaximiseBox) {
  EXPECT_EQ(form->windowTitle(), QStringLiteral(" Vorda Update v0.05"));
  EXPECT_EQ(form->size(), QSize(250, 263));
  EXPECT_EQ(form->minimumSize(), QSize(250, 263));
  // Minimum and maximum equal to the size keep the client area from being resized.
  EXPECT_EQ(form->maximumSize(), QSize(250, 263));
  EXPECT_EQ(form->BorderStyle(), bsSingle);
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(form->font().pixelSize(), 13);
}

TEST_F(UiLayout, WindowOpensCentredOnTheDesktop) {
  const QRect desktop = form->screen()->availableGeometry();
  // Allows one pixel of rounding: the 263-pixel height is odd, so its centre falls on a half
  // pixel.
  EXPECT_LE((form->geometry().center() - desktop.center()).manhattanLength(), 1);
}

TEST_F(UiLayout, IndicatorsAndFieldsStartIdle) {
  for (CircleShape* shape : {form->Shape1, form->Shape2, form->Shape3}) {
    EXPECT_EQ(shape->BrushColor(), InactiveCaptionTextColour());
  }
  EXPECT_EQ(form->ToggleSwitch1->State(), tssOff);
  EXPECT_FALSE(form->ActivityIndicator1->Animate());
  EXPECT_EQ(form->ProgressBar1->value(), 0);
  EXPECT_EQ(form->ProgressBar1->minimum(), 0);
  EXPECT_EQ(form->ProgressBar1->maximum(), 100);
  EXPECT_EQ(form->ProgressBar1->Step(), 10);
  EXPECT_EQ(form->Timer1->interval(), 100);
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_EQ(form->ComboBox_Port->count(), 0);
  EXPECT_TRUE(form->ComboBox_Port->isEditable());
}

// The cycle is list, then the open button, then the list again: the disabled file field and Start
// are skipped. Once Start is enabled, two Tabs from the list reach it.
TEST_F(UiLayout, FocusStartsInThePortListAndTabSkipsWhatIsDisabled) {
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get(), kWindowShownLimit));
  EXPECT_TRUE(form->ComboBox_Port->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(form->Button_OpenFile->hasFocus());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(form->ComboBox_Port->hasFocus());

  form->Button_Start->setEnabled(true);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(form->Button_Start->hasFocus());
}

TEST_F(UiLayout, CircleIsCentredInItsBoxWithABlackOutline) {
  form->Shape1->SetBrushColor(clLime);
  const QImage picture = form->Shape1->grab().toImage();
  const int middle_x = picture.width() / 2;
  const int middle_y = picture.height() / 2;
  // A 46-pixel circle in a 65-pixel-wide box: 9.5 pixels free on either side.
  EXPECT_EQ(picture.pixelColor(middle_x, middle_y), clLime);
  // The circle is as tall as its 46-pixel box, so the top middle pixel lies on the outline.
  EXPECT_EQ(picture.pixelColor(middle_x, 0), QColor(Qt::black));
  // x = 5 lies in the 9.5-pixel margin, so it is neither fill nor outline. x = 12 is already
  // inside the circle at mid height.
  EXPECT_NE(picture.pixelColor(5, middle_y), clLime);
  EXPECT_NE(picture.pixelColor(5, middle_y), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(12, middle_y), clLime);
}

}  // namespace
}  // namespace kerno
