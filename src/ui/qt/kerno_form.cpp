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

#include "ui/qt/activity_indicator.hpp"
#include "ui/qt/circle_shape.hpp"
#include "ui/qt/indicator_colours.hpp"
#include "ui/qt/message_box.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "ui/qt/status_bar_hints.hpp"
#include "ui/qt/step_progress_bar.hpp"
#include "ui/qt/toggle_switch.hpp"
#include "ui/qt/window_border.hpp"

namespace kerno {
namespace {

constexpr QSize kClientSize{250, 263};
constexpr int kFontPixelHeight = 13;
constexpr int kStatusBarHeight = 19;
constexpr int kAnnounceMilliseconds = 100;

const QString kCircleHint = QStringLiteral("Красный - повторите еще раз ");

template <typename Control>
Control* Place(Control* control, const char* name, QRect geometry) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(geometry);
  return control;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  return Place(new QLabel(text, parent), name, geometry);
}

// Labels grow with their text, so that a long count is never cut off.
void ShowLabelText(QLabel& label, const QString& text) {
  label.setText(text);
  label.resize(std::max(label.width(), label.sizeHint().width()), label.height());
}

}  // namespace

TKernoForm::TKernoForm() {
  OpenDialog = [this] { return QFileDialog::getOpenFileName(this); };
  CreateControls();
  Controller.FormCreate();
}

TKernoForm::~TKernoForm() { Controller.FormDestroy(); }

void TKernoForm::CreateControls() {
  setWindowTitle(QStringLiteral(" Vorda Update v0.05"));
  QFont window_font = font();
  window_font.setPixelSize(kFontPixelHeight);
  setFont(window_font);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);

  // In the order of creation; no two controls overlap.
  Label1 = MakeLabel(client, "Label1", QStringLiteral("Label1"), {49, 8, 44, 16});
  Label2 = MakeLabel(client, "Label2", QStringLiteral("Label2"), {159, 8, 44, 16});
  Label3 = MakeLabel(client, "Label3", QStringLiteral("Статус"), {17, 112, 44, 16});
  Shape1 = Place(new CircleShape(client), "Shape1", {28, 192, 65, 46});
  Label_CRC = MakeLabel(client, "Label_CRC", QStringLiteral("Label_CRC"), {49, 58, 72, 16});
  Label_CRC_FD = MakeLabel(client, "Label_CRC_FD", QStringLiteral("Label_CRC"), {159, 60, 72, 16});
  Shape2 = Place(new CircleShape(client), "Shape2", {94, 192, 65, 46});
  Shape3 = Place(new CircleShape(client), "Shape3", {159, 192, 65, 46});
  for (CircleShape* shape : {Shape1, Shape2, Shape3}) {
    shape->SetBrushColor(InactiveCaptionTextColour());
  }

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFixedHeight(kStatusBarHeight);
  // Only a border that resizes gets a grip.
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setFont(QToolTip::font());
  QPalette status_palette = StatusBar->palette();
  status_palette.setColor(QPalette::WindowText, status_palette.color(QPalette::ButtonText));
  StatusBar->setPalette(status_palette);
  setStatusBar(StatusBar);

  ComboBox_Port = Place(new PortComboBox(client), "ComboBox_Port", {8, 80, 145, 24});
  ComboBox_Port->setEditText(QStringLiteral("Выберите порт..."));
  Button_OpenFile = Place(new QPushButton(QStringLiteral("Открыть"), client), "Button_OpenFile", {159, 30, 75, 25});
  Edit_FileName = Place(new QLineEdit(QStringLiteral("Выберите файл..."), client), "Edit_FileName", {8, 30, 145, 24});
  Edit_FileName->setReadOnly(true);
  Edit_FileName->setEnabled(false);
  Button_Start = Place(new QPushButton(QStringLiteral("Старт"), client), "Button_Start", {159, 80, 75, 25});
  Button_Start->setEnabled(false);
  // Enter, the keypad's too, presses the focused button, as it does in the system's dialogs.
  for (QPushButton* button : {Button_OpenFile, Button_Start}) {
    button->setAutoDefault(true);
  }
  ProgressBar1 = Place(new StepProgressBar(client), "ProgressBar1", {8, 168, 234, 21});
  ActivityIndicator1 = Place(new ActivityIndicator(client, Qt::white), "ActivityIndicator1", {176, 122, 32, 32});
  ToggleSwitch1 = Place(new ToggleSwitch(client, QStringLiteral("Подключено"), QStringLiteral("Ожидание")),
                        "ToggleSwitch1", {17, 134, 142, 20});
  ToggleSwitch1->setEnabled(false);

  auto* hints = new StatusBarHints(*StatusBar);
  hints->Add(*Shape1, kCircleHint);
  hints->Add(*Shape2, kCircleHint);
  hints->Add(*Shape3, kCircleHint);
  hints->Add(*ComboBox_Port, QStringLiteral("Выберите порт"));
  hints->Add(*Button_OpenFile, QStringLiteral("Выберите файл прошивки"));
  hints->Add(*Edit_FileName, QStringLiteral("Имя файла прошивки"));
  hints->Add(*Button_Start, QStringLiteral("Запуск процесса"));

  setTabOrder(ComboBox_Port, Button_OpenFile);
  setTabOrder(Button_OpenFile, Edit_FileName);
  setTabOrder(Edit_FileName, Button_Start);
  setTabOrder(Button_Start, ToggleSwitch1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kAnnounceMilliseconds);

  connect(ComboBox_Port, &PortComboBox::DropDown, this, [this] { Controller.ComboBox_PortChange(); });
  connect(Button_OpenFile, &QPushButton::clicked, this, [this] { Controller.FileOpen1Execute(); });
  connect(Button_Start, &QPushButton::clicked, this, [this] { Controller.Button_StartClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Controller.Timer1Timer(); });

  resize(kClientSize);
  ApplyBorderStyle(*this, bsSingle);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kClientSize, screen()->availableGeometry()));
  ComboBox_Port->setFocus();
}

void TKernoForm::closeEvent(QCloseEvent* event) {
  if (Controller.CloseRequested()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TKernoForm::FileExit1Execute() { close(); }

void TKernoForm::HelpAbout1Execute() {
  if (AboutBox != nullptr) {
    AboutBox->exec();
  }
}

void TKernoForm::SetText(TextControl control, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  switch (control) {
    case TextControl::Label1:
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
  CircleShape* const circle = shape == ShapeControl::Shape1 ? Shape1 : shape == ShapeControl::Shape2 ? Shape2 : Shape3;
  switch (colour) {
    case IndicatorColour::Idle:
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

std::string TKernoForm::PortText() const { return ComboBox_Port->currentText().toStdString(); }

void TKernoForm::SetPortItems(const std::vector<std::string>& items) {
  ComboBox_Port->clear();
  ComboBox_Port->clearEditText();
  for (const std::string& item : items) {
    ComboBox_Port->addItem(QString::fromStdString(item));
  }
  // Adding to an empty list picks the first item; the user picks one.
  ComboBox_Port->setCurrentIndex(-1);
  ComboBox_Port->clearEditText();
}

void TKernoForm::ShowMessageBox(const std::string& caption, const std::string& text) {
  kerno::ShowMessageBox(QString::fromStdString(caption), QString::fromStdString(text));
}

std::filesystem::path TKernoForm::ExecuteOpenDialog() {
  return std::filesystem::path(QFile::encodeName(OpenDialog()).toStdString());
}

void TKernoForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TKernoForm::SetTimer(bool enabled) {
  if (enabled) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

void TKernoForm::EndProgram() { emit Finished(); }

}  // namespace kerno
