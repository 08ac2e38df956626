// The window's message boxes and Qt's own dialogs as the user reads them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "message_box_watcher.hpp"
#include "ui/qt/message_box.hpp"

namespace kerno {
namespace {

// A title bar holds the window's icon and up to three buttons beside the caption, some 24
// pixels each, and margins around them.
constexpr int kTitleBarControls = 5 * 24;

TEST(UiMessageBox, ShortTextLeavesTheCaptionRoomInTheTitleBar) {
  MessageBoxWatcher boxes;

  ShowMessageBox(QStringLiteral("Ошибка"), QStringLiteral("Ошибка порта (2)"));

  ASSERT_EQ(boxes.Seen().size(), 1U);
  QFont title_font = QApplication::font();
  title_font.setBold(true);
  EXPECT_GE(boxes.Seen().front().width,
            QFontMetrics(title_font).horizontalAdvance(QStringLiteral("Ошибка")) + kTitleBarControls);
}

// Qt's Russian translation writes OK as it stands; its other buttons are Russian words.
TEST(UiMessageBox, ButtonsSpeakRussian) {
  MessageBoxWatcher boxes;

  ShowMessageBox(QStringLiteral("Ошибка"), QStringLiteral("Устройтво не обнаружено"));
  ShowMessageBox(QStringLiteral("Ошибка"), QStringLiteral("Style 'Plain Chalk' not found"), QMessageBox::NoIcon,
                 QMessageBox::Close);

  ASSERT_EQ(boxes.Seen().size(), 2U);
  EXPECT_EQ(boxes.Seen()[0].button_text, QStringLiteral("OK"));
  EXPECT_EQ(boxes.Seen()[1].button_text, QStringLiteral("Закрыть"));
}

TEST(UiMessageBox, FileDialogSpeaksRussian) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);

  const auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), QStringLiteral("&Открыть"));
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
  const auto* file_name = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
  ASSERT_NE(file_name, nullptr);
  EXPECT_EQ(file_name->text(), QStringLiteral("&Имя файла:"));
}

}  // namespace
}  // namespace kerno
