/*
 * Checks the about box in two ways. First, its fixed size, title, window buttons, and each
 * component's geometry and text against a table. Second, how it closes when shown modally from the
 * main window, by Enter, the OK button, the close box or Escape. ShowModallyAndPress queues its
 * check on a zero-delay timer before asking the main window to show the box, so the check runs
 * inside the modal loop while the box is up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/qt/about_box.hpp"
#include "ui/qt/kerno_form.hpp"

namespace kerno {
namespace {

struct AboutRow {
  const char* name;
  QRect geometry;  // the 120-dpi layout at four fifths, relative to the component's parent
  const char* text;
};

// Each child is found by object name and must match its geometry and text exactly; rows with an
// empty text rely on TextOf reporting that component as empty.
const AboutRow kAboutLayout[] = {
    {"Panel1", {8, 8, 277, 158}, ""},
    {"ProgramIcon", {8, 8, 64, 56}, ""},
    {"ProductName", {86, 16, 69, 13}, "Product Name"},
    {"Version", {86, 39, 37, 13}, "Version"},
    {"Copyright", {8, 78, 46, 13}, "Copyright"},
    {"Comments", {8, 102, 51, 13}, "Comments"},
    {"OKButton", {118, 175, 64, 33}, "OK"},
};

QString TextOf(const QWidget& component) {
  if (const auto* label = qobject_cast<const QLabel*>(&component)) {
    return label->text();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&component)) {
    return button->text();
  }
  // Any widget that is neither a label nor a push button reads as empty, so its table row must
  // give an empty text.
  return {};
}

TEST(UiAboutBox, LayoutIsTheOneMadeAt120DpiScaledToThisScreen) {
  TAboutBox about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(about.size(), QSize(294, 214));
  // Equal minimum and maximum sizes mean the box cannot be resized.
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(about.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(about.isVisible());
  for (const AboutRow& row : kAboutLayout) {
    SCOPED_TRACE(row.name);
    auto* component = about.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->geometry(), row.geometry);
    EXPECT_EQ(TextOf(*component), QString::fromLatin1(row.text));
  }
  EXPECT_TRUE(about.ProgramIcon->pixmap().isNull());
  EXPECT_TRUE(about.Comments->wordWrap());
  EXPECT_TRUE(about.OKButton->isDefault());
}

struct CloseKey {
  const char* name;
  std::function<void(TAboutBox&)> press;
};

// Shows the box the way the main window does and, while it is up, checks it and does `press`.
// Returns whether the box had closed by the time the check came back.
bool ShowModallyAndPress(const std::function<void(TAboutBox&)>& press) {
  TKernoForm form;
  form.show();
  TAboutBox about;
  form.SetAboutBox(about);
  bool closed_by_press = false;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &about);
    press(about);
    closed_by_press = !about.isVisible();
    // Closing the box here lets HelpAbout1Execute return, so a press that leaves the box open
    // fails the test instead of hanging it.
    if (!closed_by_press) {
      about.accept();
    }
  });
  form.HelpAbout1Execute();
  EXPECT_FALSE(about.isVisible());
  return closed_by_press;
}

TEST(UiAboutBox, EnterTheOkButtonAndTheCloseBoxEachCloseIt) {
  const CloseKey ways[] = {
      {"Enter", [](TAboutBox& about) { QTest::keyClick(&about, Qt::Key_Return); }},
      {"OK button", [](TAboutBox& about) { about.OKButton->click(); }},
      {"close box", [](TAboutBox& about) { about.close(); }},
  };
  for (const CloseKey& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_TRUE(ShowModallyAndPress(way.press));
  }
}

// Escape is expected to leave the box open, so it is the fallback accept in ShowModallyAndPress
// that closes it.
TEST(UiAboutBox, EscapeClosesNothing) {
  EXPECT_FALSE(ShowModallyAndPress([](TAboutBox& about) { QTest::keyClick(&about, Qt::Key_Escape); }));
}

}  // namespace
}  // namespace kerno
