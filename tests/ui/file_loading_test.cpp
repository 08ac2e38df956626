/*
 * Tests loading a firmware file into the window through the fixture's LoadFile. The file name
 * field shows only the bare name, the CRC label shows "$" and eight hex digits, and the
 * inspector's fields hold the name, size and bytes. A second fixture loads first.bin in SetUp and
 * keeps its data pointer, so cancelled and failed loads can be shown to leave that very buffer in
 * place. Failures are caught by a MessageBoxWatcher that records and dismisses the single error
 * box. Other tests cover the Intel HEX summary in the status bar and a second load that replaces
 * the first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "message_box_watcher.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

using UiFileLoading = WindowTest;

// One file to load: the name it is written under in images/v2, its bytes, and the CRC label text
// expected for them.
struct LoadCase {
  const char* file_name;
  QByteArray content;
  const char* crc_text;
};

TEST_F(UiFileLoading, LoadedFileShowsItsBareNameAndCrc) {
  const LoadCase cases[] = {
      {"check.bin", QByteArray("123456789"), "$CBF43926"},
      {"empty.bin", QByteArray(), "$00000000"},
      // A CRC with leading zero digits keeps all eight.
      {"zeros.bin", QByteArray(1, '&'), "$000F6A70"},
  };
  // The files sit two folders down, so the field checks below prove that the folders are cut off
  // and only the bare name shows.
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("images/v2")));
  for (const LoadCase& file : cases) {
    SCOPED_TRACE(file.file_name);
    const QString path = WriteFile(QStringLiteral("images/v2/") + QString::fromLatin1(file.file_name), file.content);

    LoadFile(path);

    EXPECT_EQ(form->Edit_FileName->text(), QString::fromLatin1(file.file_name));
    EXPECT_EQ(form->Label_CRC->text(), QString::fromLatin1(file.crc_text));
    EXPECT_EQ(Fields().FirmwareName(), file.file_name);
    EXPECT_EQ(Fields().FirmwareSize(), static_cast<std::uint32_t>(file.content.size()));
    // ASSERT stops this case here, so the next check never dereferences a null buffer.
    ASSERT_NE(Fields().FirmwareData(), nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Fields().FirmwareData()->data()),
                         static_cast<int>(Fields().FirmwareData()->size())),
              file.content);
  }
}

// A load that changes nothing: the window keeps the image that was there before it.
class UiFileLoadingKeepsThePreviousImage : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    LoadFile(WriteFile(QStringLiteral("first.bin"), QByteArray("123456789")));
    // Keeps the shared pointer itself, not a copy of the bytes.
    data_before = Fields().FirmwareData();
  }

  void ExpectFirstImageKept() const {
    EXPECT_EQ(Fields().FirmwareName(), "first.bin");
    // Compares pointers, so a reload that put equal bytes into a new buffer would still fail.
    EXPECT_EQ(Fields().FirmwareData(), data_before);
    EXPECT_EQ(Fields().FirmwareSize(), 9U);
    EXPECT_EQ(Fields().FirmwareCRC(), 0xCBF43926U);
    EXPECT_EQ(form->Edit_FileName->text(), QStringLiteral("first.bin"));
    EXPECT_EQ(form->Label_CRC->text(), QStringLiteral("$CBF43926"));
  }

  std::shared_ptr<const std::vector<std::uint8_t>> data_before;
};

TEST_F(UiFileLoadingKeepsThePreviousImage, CancelledDialogShowsNothing) {
  MessageBoxWatcher boxes;

  // Loading an empty path must raise no box and change nothing.
  LoadFile(QString());

  EXPECT_TRUE(boxes.Seen().empty());
  ExpectFirstImageKept();
}

TEST_F(UiFileLoadingKeepsThePreviousImage, FailedLoadTellsWhichFileAndWhy) {
  // Three causes: a path that does not exist, a folder given as the file, and a HEX file whose
  // second record fails its checksum. Each message must name both the path and the cause.
  const struct {
    QString path;
    const char* cause;
  } failures[] = {
      {folder.filePath(QStringLiteral("missing.bin")), "файл не найден"},
      {folder.path(), "это не обычный файл"},
      {WriteFile(QStringLiteral("bad.hex"), QByteArray(":0400000001020304F2\n:0400040001020304F3\n:00000001FF\n")),
       "строка 2: контрольная сумма записи не сходится"},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.cause);
    // A new watcher for each case, so Seen() counts only this load's box.
    MessageBoxWatcher boxes;

    LoadFile(failure.path);

    // ASSERT, because the checks that follow read front().
    ASSERT_EQ(boxes.Seen().size(), 1U);
    EXPECT_EQ(boxes.Seen().front().caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(boxes.Seen().front().icon, QMessageBox::NoIcon);
    EXPECT_TRUE(boxes.Seen().front().text.contains(failure.path));
    EXPECT_TRUE(boxes.Seen().front().text.contains(QString::fromUtf8(failure.cause)));
    ExpectFirstImageKept();
  }
}

// A HEX file shows what its records built in the status bar, under the hints; a raw file shows
// nothing there, as it always has.
TEST_F(UiFileLoading, HexFileSaysWhatWasBuiltInTheStatusBar) {
  // Two 4-byte records at offsets 0 and 8, under a base of 0x08000000, leave the 4 bytes at 4..7
  // empty. Those are filled with 0xFF, which gives 12 bytes from 0x08000000 to 0x0800000B.
  LoadFile(WriteFile(QStringLiteral("app.hex"),
                     QByteArray(":020000040800F2\n:0400000001020304F2\n:0400080001020304EA\n:00000001FF\n")));

  EXPECT_EQ(form->Edit_FileName->text(), QStringLiteral("app.hex"));
  EXPECT_EQ(Fields().FirmwareSize(), 12U);
  EXPECT_EQ(form->StatusText->text(),
            QStringLiteral("Intel HEX: 12 bytes from 0x08000000 to 0x0800000B, 4 of them filled with 0xFF"));
  // showMessage covers the status bar's ordinary widgets, so StatusText goes hidden, and
  // clearMessage shows it again.
  form->StatusBar->showMessage(QStringLiteral("a hint"));
  EXPECT_FALSE(form->StatusText->isVisible()) << "a hint covers the text";
  form->StatusBar->clearMessage();
  EXPECT_TRUE(form->StatusText->isVisible()) << "the text returns with the hint gone";

  // A raw file loaded after the HEX one must clear the summary, not leave the old text standing.
  LoadFile(WriteFile(QStringLiteral("app.bin"), QByteArray("123456789")));
  EXPECT_EQ(form->StatusText->text(), QString());
}

TEST_F(UiFileLoading, SecondLoadReplacesTheImageAndStartStaysAsItWas) {
  // Start is enabled by hand before either load, so the last check shows that loading leaves its
  // state alone.
  form->Button_Start->setEnabled(true);
  LoadFile(WriteFile(QStringLiteral("first.bin"), QByteArray("123456789")));

  LoadFile(WriteFile(QStringLiteral("second.bin"), QByteArray("ab")));

  EXPECT_EQ(form->Edit_FileName->text(), QStringLiteral("second.bin"));
  EXPECT_EQ(Fields().FirmwareSize(), 2U);
  EXPECT_EQ(form->Label_CRC->text(), QStringLiteral("$9E83486D"));
  // The loader never disables Start.
  EXPECT_TRUE(form->Button_Start->isEnabled());
}

}  // namespace
}  // namespace kerno
