/*
 * Builds the Qt main window and implements the controller's view over it. The constructor sets the
 * default open dialog, creates and places every control from the form layout constants, and hooks
 * file drops to the controller's loader. Only then does it call FormCreate, and the destructor
 * calls FormDestroy. Clicks, the drop-down, timer ticks and close requests are forwarded to the
 * controller's handlers. Each view method maps its enum value to the matching widget.
 */
#include "ui/qt/kerno_form.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "ui/qt/activity_indicator.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/file_drop.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/message_box.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "ui/qt/status_bar_hints.hpp"
#include "ui/qt/step_progress_bar.hpp"
#include "ui/qt/toggle_switch.hpp"
#include "ui/qt/window_border.hpp"
#include "protocol/announce_schedule.hpp"
#include "ui/form_layout.hpp"

namespace kerno {
namespace {

using namespace form_layout;

// The client area's size, used both to size the window and to centre it on its screen.
constexpr QSize kClientSize{kClientWidth, kClientHeight};

QRect Rect(const Box& box) { return {box.left, box.top, box.width, box.height}; }

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A file's name as the system spells it, whatever the locale's encoding.
std::filesystem::path FilePath(const QString& name) {
  // QFile::encodeName gives the bytes the file system expects for the name, and the path is built
  // from those bytes.
  return std::filesystem::path(QFile::encodeName(name).toStdString());
}

// Gives a control its object name and its place from the layout. It returns the control with its
// own type, so each call can be assigned straight to a typed member.
template <typename Control>
Control* Place(Control* control, const char* name, const ControlLayout& layout) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(Rect(layout.place));
  return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const ControlLayout& layout) {
  // The label starts with the layout's text, read as UTF-8.
  return Place(new QLabel(Text(layout.text), parent), name, layout);
}

// Labels grow with their text, so that a long count is never cut off.
void ShowLabelText(QLabel& label, const QString& text) {
  label.setText(text);
  // The width only ever grows. Example: an 80-pixel label given text that needs 120 becomes 120
  // wide, and it stays 120 when a shorter text follows.
  label.resize(std::max(label.width(), label.sizeHint().width()), label.height());
}

}  // namespace

TKernoForm::TKernoForm() {
  OpenDialog = [this](const QString& folder) { return QFileDialog::getOpenFileName(this, QString(), folder); };
  CreateControls();
  // The drop hook is parented to the window. It is created after the controls, because its
  // constructor looks for the controls that accept drops only once.
  new FileDrop(*this, [this](const QString& path) { Controller.LoadFirmware(FilePath(path)); });
  // Called last, so that anything the controller does at start-up through the view finds every
  // control created.
  Controller.FormCreate();
}

// The controller hears of the end before the members and child widgets are destroyed.
TKernoForm::~TKernoForm() { Controller.FormDestroy(); }

void TKernoForm::CreateControls() {
  setWindowTitle(Text(kCaption));
  // The layout's font family is the system's own on Windows; here the toolkit's stands for it.
  QFont window_font = font();
  // A pixel size rather than a point size keeps the text height in step with the layout's pixel
  // geometry.
  window_font.setPixelSize(kFontPixelHeight);
  setFont(window_font);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  // Every control is placed by absolute geometry inside this central widget, and the status bar
  // sits below it.
  setCentralWidget(client);

  // In the order of creation; no two controls overlap.
  Label1 = MakeLabel(client, "Label1", kLabel1);
  Label2 = MakeLabel(client, "Label2", kLabel2);
  Label3 = MakeLabel(client, "Label3", kLabel3);
  Shape1 = Place(new CircleShape(client), "Shape1", kShape1);
  Label_CRC = MakeLabel(client, "Label_CRC", kLabelCrc);
  Label_CRC_FD = MakeLabel(client, "Label_CRC_FD", kLabelCrcFd);
  Shape2 = Place(new CircleShape(client), "Shape2", kShape2);
  Shape3 = Place(new CircleShape(client), "Shape3", kShape3);
  for (CircleShape* shape : {Shape1, Shape2, Shape3}) {
    // Each lamp starts in the same idle colour that SetShapeColour uses for Idle.
    shape->SetBrushColor(InactiveCaptionTextColour());
  }

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(kStatusBar.place.height);
  // Only a border that resizes gets a grip.
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFont(QToolTip::font());
  QPalette status_palette = StatusBar->palette();
  status_palette.setColor(QPalette::WindowText, status_palette.color(QPalette::ButtonText));
  StatusBar->setPalette(status_palette);
  setStatusBar(StatusBar);
  // A normal widget of the bar: the bar's temporary messages, the hints, hide it while they show.
  StatusText = new QLabel(StatusBar);
  StatusText->setObjectName(QStringLiteral("StatusText"));
  // Stretch 1 lets the label take all of the bar's free width.
  StatusBar->addWidget(StatusText, 1);

  ComboBox_Port = Place(new PortComboBox(client), "ComboBox_Port", kComboBoxPort);
  // Only the edit text is set here. The list itself is filled by SetPortItems.
  ComboBox_Port->setEditText(Text(kComboBoxPort.text));
  Button_OpenFile = Place(new QPushButton(Text(kButtonOpenFile.text), client), "Button_OpenFile", kButtonOpenFile);
  Edit_FileName = Place(new QLineEdit(Text(kEditFileName.text), client), "Edit_FileName", kEditFileName);
  // The file name is shown through SetText and cannot be typed or focused for editing.
  Edit_FileName->setReadOnly(true);
  Edit_FileName->setEnabled(false);
  Button_Start = Place(new QPushButton(Text(kButtonStart.text), client), "Button_Start", kButtonStart);
  // Start stays disabled until the controller enables it through SetEnabled.
  Button_Start->setEnabled(false);
  // Enter, the keypad's too, presses the focused button, as it does in the system's dialogs.
  for (QPushButton* button : {Button_OpenFile, Button_Start}) {
    button->setAutoDefault(true);
  }
  ProgressBar1 = Place(new StepProgressBar(client), "ProgressBar1", kProgressBar1);
  // The bar runs from 0 to kProgressMaximum in steps of kProgressStep until SetProgressStep
  // changes the step.
  ProgressBar1->setRange(0, kProgressMaximum);
  ProgressBar1->SetStep(kProgressStep);
  ActivityIndicator1 = Place(new ActivityIndicator(client, Qt::white), "ActivityIndicator1", kActivityIndicator1);
  ToggleSwitch1 = Place(new ToggleSwitch(client, Text(kSwitchOnCaption), Text(kSwitchOffCaption)), "ToggleSwitch1",
                        kToggleSwitch1);
  ToggleSwitch1->setEnabled(false);

  // Each pair below ties a control to its layout's hint, which the bar shows while the pointer
  // rests on that control.
  auto* hints = new StatusBarHints(*StatusBar);
  const std::pair<QWidget*, const ControlLayout*> hinted[] = {
      {Shape1, &kShape1},
      {Shape2, &kShape2},
      {Shape3, &kShape3},
      {ComboBox_Port, &kComboBoxPort},
      {Button_OpenFile, &kButtonOpenFile},
      {Edit_FileName, &kEditFileName},
      {Button_Start, &kButtonStart},
  };
  for (const auto& [control, layout] : hinted) {
    hints->Add(*control, Text(layout->hint));
  }

  // By TabStop.
  QWidget* const tab_stops[] = {ComboBox_Port, Button_OpenFile, Edit_FileName, Button_Start, ToggleSwitch1};
  QWidget* previous = nullptr;
  // Links each stop to the next in kTabOrder; the first stop has no predecessor. Example: the
  // order port, open, start links port to open, then open to start.
  for (const TabStop stop : kTabOrder) {
    QWidget* const control = tab_stops[static_cast<std::size_t>(stop)];
    if (previous != nullptr) {
      setTabOrder(previous, control);
    }
    previous = control;
  }

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Only the interval is set here; the timer runs only after SetTimer starts it.
  Timer1->setInterval(kAnnouncePeriod);

  // The controller is told as the list drops down, before the popup shows, because PortComboBox
  // emits DropDown first.
  connect(ComboBox_Port, &PortComboBox::DropDown, this, [this] { Controller.ComboBox_PortChange(); });
  connect(Button_OpenFile, &QPushButton::clicked, this, [this] { Controller.FileOpen1Execute(); });
  connect(Button_Start, &QPushButton::clicked, this, [this] { Controller.Button_StartClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Controller.Timer1Timer(); });

  // The window starts at the client size with a fixed single border. It is then centred, at that
  // same size, on its screen's available area.
  resize(kClientSize);
  ApplyBorderStyle(*this, bsSingle);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kClientSize, screen()->availableGeometry()));
  ComboBox_Port->setFocus();
}

void TKernoForm::closeEvent(QCloseEvent* event) {
  // The controller decides whether the window may close; ignore() keeps it open and shown.
  if (Controller.CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

// Goes through closeEvent, so the controller can still refuse the close.
void TKernoForm::FileExit1Execute() { close(); }

void TKernoForm::HelpAbout1Execute() {
  // Does nothing until SetAboutBox has supplied a box; exec() then shows the box modally.
  if (AboutBox != nullptr) {
    AboutBox->exec();
  }
}

void TKernoForm::SetText(TextControl control, const std::string& text) {
  // fromStdString reads the text as UTF-8, the encoding the view uses both ways.
  const QString shown = QString::fromStdString(text);
  switch (control) {
    case TextControl::Label1:
      // Labels widen through ShowLabelText to fit longer text, while the file name field keeps its
      // width.
      ShowLabelText(*Label1, shown);
      break;
    case TextControl::Label2:
      ShowLabelText(*Label2, shown);
      break;
    case TextControl::Label_CRC:
      ShowLabelText(*Label_CRC, shown);
      break;
    case TextControl::Label_CRC_FD:
      ShowLabelText(*Label_CRC_FD, shown);
      break;
    case TextControl::Edit_FileName:
      Edit_FileName->setText(shown);
      break;
  }
}

void TKernoForm::SetEnabled(EnabledControl control, bool enabled) {
  switch (control) {
    case EnabledControl::ComboBox_Port:
      ComboBox_Port->setEnabled(enabled);
      break;
    case EnabledControl::Button_OpenFile:
      Button_OpenFile->setEnabled(enabled);
      break;
    case EnabledControl::Button_Start:
      Button_Start->setEnabled(enabled);
      break;
  }
}

void TKernoForm::SetShapeColour(ShapeControl shape, IndicatorColour colour) {
  // Any value other than Shape1 or Shape2 selects Shape3.
  CircleShape* const circle = shape == ShapeControl::Shape1 ? Shape1 : shape == ShapeControl::Shape2 ? Shape2 : Shape3;
  switch (colour) {
    case IndicatorColour::Idle:
      // Idle reads the palette at each call, so it follows the current theme.
      circle->SetBrushColor(InactiveCaptionTextColour());
      break;
    case IndicatorColour::Lime:
      circle->SetBrushColor(clLime);
      break;
    case IndicatorColour::Red:
      circle->SetBrushColor(clRed);
      break;
  }
}

void TKernoForm::SetSwitchState(TToggleSwitchState state) { ToggleSwitch1->SetState(state); }

void TKernoForm::SetActivityAnimate(bool animate) { ActivityIndicator1->SetAnimate(animate); }

void TKernoForm::SetBorderStyle(TFormBorderStyle style) {
  ApplyBorderStyle(*this, style);
  // Only a border that resizes gets a grip.
  StatusBar->setSizeGripEnabled(style == bsSizeable);
}

void TKernoForm::SetProgressStep(int step) { ProgressBar1->SetStep(step); }

void TKernoForm::StepProgress() { ProgressBar1->StepIt(); }

void TKernoForm::SetProgressPosition(int position) { ProgressBar1->setValue(position); }

// In an editable combo box, currentText is the edit text. So a typed name that matches no item is
// returned too, and so is an empty field.
std::string TKernoForm::PortText() const { return ComboBox_Port->currentText().toStdString(); }

void TKernoForm::SetPortItems(const std::vector<std::string>& items) {
  ComboBox_Port->clear();
  // clear() removes the items, and the edit text is emptied separately.
  ComboBox_Port->clearEditText();
  for (const std::string& item : items) {
    ComboBox_Port->addItem(QString::fromStdString(item));
  }
  // Adding to an empty list picks the first item; the user picks one.
  ComboBox_Port->setCurrentIndex(-1);
  ComboBox_Port->clearEditText();
}

void TKernoForm::ShowMessageBox(const std::string& caption, const std::string& text) {
  // The qualified name calls the free function rather than this override of the same name.
  kerno::ShowMessageBox(QString::fromStdString(caption), QString::fromStdString(text));
}

void TKernoForm::SetStatusText(const std::string& text) { StatusText->setText(QString::fromStdString(text)); }

std::filesystem::path TKernoForm::ExecuteOpenDialog(const std::filesystem::path& folder) {
  // The folder's bytes are decoded with the file system's encoding, the inverse of FilePath. The
  // dialog's answer goes back through FilePath, so a cancelled dialog's empty text becomes an
  // empty path.
  return FilePath(OpenDialog(QFile::decodeName(QByteArray::fromStdString(folder.string()))));
}

// Handles only the events already pending, then returns. Ticks, clicks or a close can therefore
// run their handlers inside a call that is still in progress.
void TKernoForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TKernoForm::SetTimer(bool enabled) {
  if (enabled) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

// Only emits the signal; whatever is connected to Finished ends the program.
void TKernoForm::EndProgram() { emit Finished(); }

}  // namespace kerno
