/*
 * Builds the Qt About dialog from the shared about_box_layout constants. It is a fixed-size dialog
 * with its own pixel-sized font and black text. A sunken panel holds the empty icon label and four
 * caption labels, and a default, focused OK button accepts the dialog. keyPressEvent swallows
 * Escape so that the keyboard cannot reject it.
 */
#include "app/qt/about_box.hpp"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "ui/about_box_layout.hpp"

namespace kerno {
namespace {

using namespace about_box_layout;

// The layout's pixels are those of a 96-dpi screen, which Qt then scales to the real one.
QRect Rect(const Box& box) { return {box.left, box.top, box.width, box.height}; }

// Each label is a child of the panel, so Qt deletes it with the dialog. The object name lets a
// style sheet select it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const Box& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(Rect(place));
  return label;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const LabelLayout& layout) {
  return MakeLabel(parent, name, QString::fromUtf8(layout.caption), layout.place);
}

}  // namespace

TAboutBox::TAboutBox() {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Minimum and maximum size both become the client size, so the box cannot be resized.
  setFixedSize(kClientWidth, kClientHeight);
  QFont box_font(QString::fromUtf8(kFontName));
  // Pixel size, not point size, so the text fits the layout's pixel boxes.
  box_font.setPixelSize(kFontPixelHeight);
  setFont(box_font);
  QPalette box_palette = palette();
  // Only the window-text role is set; every other colour stays as the style gives it.
  box_palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(box_palette);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(Rect(kPanel1));
  ProgramIcon = MakeLabel(Panel1, "ProgramIcon", QString(), kProgramIcon);
  ProductName = MakeLabel(Panel1, "ProductName", kProductName);
  Version = MakeLabel(Panel1, "Version", kVersion);
  Copyright = MakeLabel(Panel1, "Copyright", kCopyright);
  Comments = MakeLabel(Panel1, "Comments", kComments);
  Comments->setWordWrap(true);

  OKButton = new QPushButton(QString::fromUtf8(kOKButton.caption), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(Rect(kOKButton.place));
  OKButton->setDefault(true);
  // With setDefault, this focus lets Enter click OK and accept the dialog.
  OKButton->setFocus();
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}
void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Accepting the event keeps it from QDialog's handler, which would reject the dialog on
    // Escape.
    event->accept();
    return;
  }
  // Every other key, Enter included, gets the normal dialog handling.
  QDialog::keyPressEvent(event);
}

}  // namespace kerno
