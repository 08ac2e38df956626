/*
 * Implements the window fixture: SetUp gives each test a fresh, exposed main window; WriteFile
 * puts firmware into the temporary folder; LoadFile answers the open dialog with a fixed path and
 * presses open; DropDown runs discovery; TestImage builds varied bytes.
 */
#include "window_fixture.hpp"

#include <QFile>
#include <QPushButton>
#include <QTest>

#include "ui/qt/port_combo_box.hpp"

namespace kerno {

void WindowTest::SetUp() {
  ASSERT_TRUE(folder.isValid());
  form = std::make_unique<TKernoForm>();
  form->show();
  // Pointer moves reach a window only once it is on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get(), kWindowShownLimit));
}

QString WindowTest::WriteFile(const QString& name, const QByteArray& content) const {
  const QString path = folder.filePath(name);
  QFile file(path);
  // A failed open is recorded as a test failure, but the path is still returned.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
  return path;
}

void WindowTest::LoadFile(const QString& path) {
  // The dialog is replaced by a lambda that ignores its argument, so no modal dialog waits for
  // input.
  form->OpenDialog = [path](const QString&) { return path; };
  form->Button_OpenFile->click();
}

void WindowTest::DropDown() {
  form->ComboBox_Port->showPopup();
  form->ComboBox_Port->hidePopup();
}

QByteArray TestImage(int size) {
  QByteArray image(size, '\0');
  for (int i = 0; i < size; ++i) {
    // The i/256 term shifts each 256-byte block: byte 1 is 37, byte 256 is (9472+1)&0xFF = 1.
    image[i] = static_cast<char>((i * 37 + i / 256) & 0xFF);
  }
  return image;
}

}  // namespace kerno
