/*
 * Builds a fixed-size About dialog whose layout is given in 120-dpi coordinates and converted to
 * 96-dpi pixels as each widget is placed. The labels sit inside a sunken panel, so their
 * rectangles are relative to that panel rather than to the dialog. OK is the default button and
 * accepts the dialog. Escape is swallowed instead of rejecting it.
 */
#include "app/about_box.hpp"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace kerno {
namespace {

// The box was laid out at 120 pixels per inch; its pixels are those of a 96-dpi screen, which
// Qt then scales to the real one. Rounded to the nearest pixel, halves away from zero.
constexpr int From120Dpi(int pixels) { return (pixels * 96 + 60) / 120; }

// Converts each of the four values on its own; for example (10, 10, 346, 198) becomes (8, 8, 277,
// 158).
QRect From120Dpi(int left, int top, int width, int height) {
  return {From120Dpi(left), From120Dpi(top), From120Dpi(width), From120Dpi(height)};
}

constexpr int kFontPixelHeight120Dpi = 14;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  return label;
}

}  // namespace

TAboutBox::TAboutBox() {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // 367 by 268 becomes 294 by 214 pixels, and the fixed size stops the user from resizing the box.
  setFixedSize(From120Dpi(367), From120Dpi(268));
  QFont box_font(QStringLiteral("MS Sans Serif"));
  // 14 pixels at 120 dpi gives 11 pixels here.
  box_font.setPixelSize(From120Dpi(kFontPixelHeight120Dpi));
  setFont(box_font);
  QPalette box_palette = palette();
  box_palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(box_palette);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setGeometry(From120Dpi(10, 10, 346, 198));
  ProgramIcon = MakeLabel(Panel1, "ProgramIcon", QString(), From120Dpi(10, 10, 80, 70));
  ProductName = MakeLabel(Panel1, "ProductName", QStringLiteral("Product Name"), From120Dpi(108, 20, 86, 16));
  Version = MakeLabel(Panel1, "Version", QStringLiteral("Version"), From120Dpi(108, 49, 46, 16));
  Copyright = MakeLabel(Panel1, "Copyright", QStringLiteral("Copyright"), From120Dpi(10, 98, 57, 16));
  Comments = MakeLabel(Panel1, "Comments", QStringLiteral("Comments"), From120Dpi(10, 128, 64, 16));
  Comments->setWordWrap(true);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(From120Dpi(148, 219, 80, 41));
  // As the default button with focus, OK also takes Enter.
  OKButton->setDefault(true);
  OKButton->setFocus();
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject the box on Escape; accepting the event here keeps the box open.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace kerno
