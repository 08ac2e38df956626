// Files let go over the window: the open button's load with that file, wherever they land.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "ui/qt/port_combo_box.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

using UiFileDrop = WindowTest;

// A whole drag over `target`, entered and let go at its centre, as the window system delivers it
// to the widget under the pointer; whether the drop was taken.
bool DragAndDrop(QWidget& target, const QMimeData& data) {
  const QPoint centre = target.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  if (!enter.isAccepted()) {
    return false;
  }
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &drop);
  // The load follows once the drop is over.
  QCoreApplication::processEvents();
  return drop.isAccepted();
}

QMimeData* Files(const QStringList& paths) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const QString& path : paths) {
    urls.append(QUrl::fromLocalFile(path));
  }
  data->setUrls(urls);
  // What file managers add beside the addresses, which a text field would take.
  data->setText(urls.front().toString());
  return data;
}

TEST_F(UiFileDrop, FileDroppedAnywhereLoadsAsFromTheOpenButton) {
  // A label takes no drops: what is let go over it reaches the window.
  const struct {
    const char* where;
    QWidget* target;
  } targets[] = {
      {"the window, beneath a label", form.get()},
      {"the file name field", form->Edit_FileName},
      {"the port list's text field", form->ComboBox_Port->lineEdit()},
  };
  const QString port_text = form->ComboBox_Port->currentText();
  int n = 0;
  for (const auto& target : targets) {
    SCOPED_TRACE(target.where);
    const QString name = QStringLiteral("dropped-%1.bin").arg(++n);
    const std::unique_ptr<QMimeData> data(Files({WriteFile(name, QByteArray("123456789").repeated(n))}));

    EXPECT_TRUE(DragAndDrop(*target.target, *data));

    EXPECT_EQ(form->Edit_FileName->text(), name);
    EXPECT_EQ(Fields().FirmwareSize(), 9U * static_cast<unsigned>(n));
    EXPECT_EQ(form->ComboBox_Port->currentText(), port_text);
  }
  EXPECT_EQ(form->Label_CRC->text(), QStringLiteral("$4DDF6E59"));
}

TEST_F(UiFileDrop, DragsOfAnythingButOneFileAreNotTaken) {
  LoadFile(WriteFile(QStringLiteral("first.bin"), QByteArray("123456789")));
  const QString second = WriteFile(QStringLiteral("second.bin"), QByteArray("ab"));
  auto web = std::make_unique<QMimeData>();
  web->setUrls({QUrl(QStringLiteral("https://example.org/app.bin"))});
  auto text = std::make_unique<QMimeData>();
  text->setText(QStringLiteral("app.bin"));
  const struct {
    const char* what;
    std::unique_ptr<QMimeData> data;
  } drags[] = {
      {"two files", std::unique_ptr<QMimeData>(Files({second, second}))},
      {"a web address", std::move(web)},
      {"text", std::move(text)},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(drag.what);

    EXPECT_FALSE(DragAndDrop(*form, *drag.data));

    EXPECT_EQ(form->Edit_FileName->text(), QStringLiteral("first.bin"));
  }
  // Text let go over the port list's field is typed into it, as before.
  EXPECT_TRUE(DragAndDrop(*form->ComboBox_Port->lineEdit(), *drags[2].data));
  EXPECT_TRUE(form->ComboBox_Port->currentText().contains(QStringLiteral("app.bin")));
}

TEST_F(UiFileDrop, DialogOpensInTheFolderOfTheLastFileLoaded) {
  ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("builds")));
  const QString dropped = WriteFile(QStringLiteral("builds/app.bin"), QByteArray("123"));
  const std::unique_ptr<QMimeData> data(Files({dropped}));
  ASSERT_TRUE(DragAndDrop(*form, *data));
  QString shown;
  form->OpenDialog = [&shown](const QString& folder) {
    shown = folder;
    return QString();
  };

  form->Button_OpenFile->click();

  EXPECT_EQ(QDir(shown), QDir(folder.filePath(QStringLiteral("builds"))));
}

}  // namespace
}  // namespace kerno
