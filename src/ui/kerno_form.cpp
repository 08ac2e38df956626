/*
 * Builds the Qt main window's controls at fixed positions and runs one firmware upload per Start
 * click on the window's own thread. The constructor creates the controls and then runs FormCreate.
 * Button_StartClick locks the controls, opens the port, hands the window to kerno::SendFirmware as
 * the run's front end, then restores the controls and paints the left circle from the result.
 * During the run, ProcessMessages lets Qt events through, so a close reaches the run as a closed
 * port and errClosing. Finished is emitted by whichever of closeEvent and Button_StartClick
 * finishes last.
 */
#include "ui/kerno_form.hpp"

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
#include <variant>

#include "image/crc32.hpp"
#include "image/firmware_image.hpp"
#include "protocol/announce_frame.hpp"
#include "protocol/firmware_transfer.hpp"
#include "serial/port_discovery.hpp"
#include "ui/activity_indicator.hpp"
#include "ui/circle_shape.hpp"
#include "ui/indicator_colours.hpp"
#include "ui/load_failure_text.hpp"
#include "ui/message_box.hpp"
#include "ui/port_combo_box.hpp"
#include "ui/status_bar_hints.hpp"
#include "ui/step_progress_bar.hpp"
#include "ui/toggle_switch.hpp"

namespace kerno {
namespace {

// Used both to size the window and to centre it on the screen.
constexpr QSize kClientSize{250, 263};
constexpr int kFontPixelHeight = 13;
constexpr int kStatusBarHeight = 19;
// Timer1's period: while the run has the timer on, each tick writes one announce frame.
constexpr int kAnnounceMilliseconds = 100;

const QString kCircleHint = QStringLiteral("Красный - повторите еще раз ");

// Sets the object name and geometry and returns the control, so that creating and placing a
// control fit in one expression.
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
  // Width only grows. A 44-pixel label showing a text whose hint is 50 becomes 50 wide, and a
  // later shorter text leaves it at 50.
  label.resize(std::max(label.width(), label.sizeHint().width()), label.height());
}

QString CrcText(std::uint32_t crc) { return QString::fromStdString(CrcDisplayForm(crc)); }

}  // namespace

// CreateControls must come before FormCreate, which sets ToggleSwitch1's state.
TKernoForm::TKernoForm() {
  OpenDialog = [this] { return QFileDialog::getOpenFileName(this); };
  CreateControls();
  FormCreate();
}

// As with every close step, the port is closed and marked errClosing.
TKernoForm::~TKernoForm() { FormDestroy(); }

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
  // All three shapes exist by here, which PaintIndicatorsIdle needs.
  PaintIndicatorsIdle();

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
  // Only a successful load writes this field's text.
  Edit_FileName->setEnabled(false);
  Button_Start = Place(new QPushButton(QStringLiteral("Старт"), client), "Button_Start", {159, 80, 75, 25});
  // Stays off until a firmware image is loaded and the port list is non-empty; FileOpen1Execute
  // and ComboBox_PortChange check both.
  Button_Start->setEnabled(false);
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

  // Created stopped; only SetAnnounceTimer starts it.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kAnnounceMilliseconds);

  // The list is rediscovered when it drops down, not when a port is picked.
  connect(ComboBox_Port, &PortComboBox::DropDown, this, &TKernoForm::ComboBox_PortChange);
  connect(Button_OpenFile, &QPushButton::clicked, this, &TKernoForm::FileOpen1Execute);
  connect(Button_Start, &QPushButton::clicked, this, &TKernoForm::Button_StartClick);
  connect(Timer1, &QTimer::timeout, this, &TKernoForm::Timer1Timer);

  resize(kClientSize);
  // Matches border_style_'s initial bsSingle, so SetBorderStyle's skip of an unchanged style stays
  // correct.
  ApplyBorderStyle(*this, bsSingle);
  setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, kClientSize, screen()->availableGeometry()));
  ComboBox_Port->setFocus();
}

void TKernoForm::FormCreate() {
  PortCount = 0;
  FirmwareName = std::to_string(0);
  FirmwareFile = 0;
  ToggleSwitch1->SetState(tssOff);
}

void TKernoForm::FormCloseQuery(bool& /*CanClose: the close is never refused*/) {
  // Closing the port makes a run still under way stop at its next check.
  ClosePort();
  Port.SetError(errClosing);
}

void TKernoForm::FormClose() {
  ClosePort();
  Port.SetError(errClosing);
}

void TKernoForm::FormDestroy() {
  ClosePort();
  Port.SetError(errClosing);
}

void TKernoForm::closeEvent(QCloseEvent* event) {
  // FormCloseQuery never clears can_close, so the close is always accepted.
  bool can_close = true;
  FormCloseQuery(can_close);
  if (!can_close) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  // Guards against emitting Finished twice when close events repeat.
  if (!closed_) {
    closed_ = true;
    // A close from within a run ends the program only once the Start flow has told the user.
    if (!running_) {
      emit Finished();
    }
  }
}

// Goes through closeEvent like a close by the user.
void TKernoForm::FileExit1Execute() { close(); }

void TKernoForm::HelpAbout1Execute() {
  if (AboutBox != nullptr) {
    AboutBox->exec();
  }
}

void TKernoForm::Button_StartClick() {
  // Taken as shown, before the list is disabled; typed text is used as the port name.
  const std::string port_name = ComboBox_Port->currentText().toStdString();
  ActivityIndicator1->SetAnimate(true);
  ToggleSwitch1->SetState(tssOff);
  ComboBox_Port->setEnabled(false);
  // A second run, or a load, from within this one would take its port or its image away.
  const bool start_was_enabled = Button_Start->isEnabled();
  Button_Start->setEnabled(false);
  Button_OpenFile->setEnabled(false);
  running_ = true;
  PaintIndicatorsIdle();

  // Stays 0 when the port fails to open, so the left circle turns red.
  std::uint32_t result = 0;
  if (OpenPort(port_name) != 0) {
    ShowErrorBox(QStringLiteral("Ошибка порта (1)"));
  } else {
    // The run keeps its own reference to the image it sends.
    const std::shared_ptr<const std::vector<std::uint8_t>> image = FirmwareData;
    result = SendFirmware(image != nullptr ? image->data() : nullptr, FirmwareSize);
    // Includes errClosing, set when the window is closed during the run.
    if (PortError() != errNone) {
      ShowErrorBox(QStringLiteral("Ошибка порта (2)"));
    }
  }

  // After every run the border is sizeable, whatever it was at the start.
  SetBorderStyle(bsSizeable);
  ActivityIndicator1->SetAnimate(false);
  ToggleSwitch1->SetState(tssOff);
  ProgressBar1->setValue(0);
  ClosePort();
  ComboBox_Port->setEnabled(true);
  // Overrides the colour ShowVerdict gave Shape1: lime only for a non-zero result.
  Shape1->SetBrushColor(result != 0 ? clLime : clRed);
  Button_Start->setEnabled(start_was_enabled);
  Button_OpenFile->setEnabled(true);
  running_ = false;
  // A close during the run skipped Finished in closeEvent because running_ was set, so it is
  // emitted here.
  if (closed_) {
    emit Finished();
  }
}

void TKernoForm::FileOpen1Execute() {
  const QString path = OpenDialog();
  if (path.isEmpty()) {
    return;
  }
  // encodeName gives the local file-system encoding; decodeName turns the stored name back for
  // display.
  LoadResult loaded = LoadFirmwareFile(QFile::encodeName(path).toStdString());
  if (const auto* failure = std::get_if<LoadError>(&loaded)) {
    // The image, its name and its CRC stay those of the last load that worked.
    ShowErrorBox(LoadFailureText(path, failure->kind));
    return;
  }
  FirmwareImage& image = std::get<FirmwareImage>(loaded);
  // Assigned only after a successful load, so a failed load leaves the previous image untouched.
  FirmwareName = image.name;
  FirmwareSize = image.size();
  FirmwareCRC = image.crc;
  FirmwareData = std::move(image.bytes);
  Edit_FileName->setText(QFile::decodeName(QByteArray::fromStdString(FirmwareName)));
  if (PortCount != 0) {
    Button_Start->setEnabled(true);
  }
  ShowLabelText(*Label_CRC, CrcText(FirmwareCRC));
}

void TKernoForm::ComboBox_PortChange() {
  // Count and list are rebuilt together, so PortCount always equals the number of items added.
  ComboBox_Port->clear();
  ComboBox_Port->clearEditText();
  PortCount = 0;
  for (const std::string& port : DiscoverPorts()) {
    ComboBox_Port->addItem(QString::fromStdString(port));
    ++PortCount;
  }
  // Adding to an empty list picks the first item; the user picks one.
  ComboBox_Port->setCurrentIndex(-1);
  ComboBox_Port->clearEditText();
  if (PortCount == 0) {
    ShowErrorBox(QStringLiteral("Устройтво не обнаружено"));
  } else if (FirmwareLoaded()) {
    Button_Start->setEnabled(true);
  }
}

// Writes a frame carrying FirmwareSize; it fires only while the run keeps Timer1 active.
void TKernoForm::Timer1Timer() { WriteAnnounceFrame(Port, FirmwareSize); }

std::uint8_t TKernoForm::OpenPort(const std::string& name) { return static_cast<std::uint8_t>(Port.Open(name)); }

std::uint32_t TKernoForm::SendFirmware(const std::uint8_t* data, std::uint32_t size) {
  // Each StepProgress call advances the bar by one.
  ProgressBar1->SetStep(1);
  return kerno::SendFirmware(Port, *this, data, size, FirmwareCRC).result();
}

void TKernoForm::ClosePort() { Port.Close(); }

void TKernoForm::ProcessMessages() {
  // Events run here can include closeEvent, which closes the port beneath the run.
  QCoreApplication::processEvents();
  // Waiting here for the device, briefly, keeps a waiting run from spinning a core while the
  // window stays live.
  Port.WaitForInput(1);
}

void TKernoForm::SetAnnounceTimer(bool enabled) {
  // Restarting an active QTimer resets its period, so an unchanged state is left alone.
  if (enabled == Timer1->isActive()) {
    return;
  }
  if (enabled) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

void TKernoForm::DeviceAnswered() {
  ActivityIndicator1->SetAnimate(false);
  ToggleSwitch1->SetState(tssOn);
  // A repeated call costs nothing: SetBorderStyle skips an unchanged style.
  SetBorderStyle(bsNone);
}

void TKernoForm::StepProgress(std::uint32_t /*sent*/, std::uint32_t /*size*/) { ProgressBar1->StepIt(); }

void TKernoForm::ShowVerdict(const Verdict& verdict) {
  ShowLabelText(*Label1, QString::number(verdict.sent));
  ShowLabelText(*Label2, QString::number(verdict.reported_length));
  ShowLabelText(*Label_CRC_FD, CrcText(verdict.reported_crc));
  // All circles go lime first; at most one turns red, the one for the failed check.
  for (CircleShape* shape : {Shape1, Shape2, Shape3}) {
    shape->SetBrushColor(clLime);
  }
  switch (verdict.failed) {
    case FailedCheck::Pause:
      Shape1->SetBrushColor(clRed);
      break;
    case FailedCheck::Length:
      Shape2->SetBrushColor(clRed);
      break;
    case FailedCheck::Crc:
      Shape3->SetBrushColor(clRed);
      break;
    case FailedCheck::None:
      break;
  }
}

void TKernoForm::SetBorderStyle(TFormBorderStyle style) {
  // The frame goes at every XON that ends a pause; making a new native window each time would
  // only flicker.
  if (style == border_style_) {
    return;
  }
  border_style_ = style;
  ApplyBorderStyle(*this, style);
  // The grip appears only when the border can be resized.
  StatusBar->setSizeGripEnabled(style == bsSizeable);
}

void TKernoForm::PaintIndicatorsIdle() {
  for (CircleShape* shape : {Shape1, Shape2, Shape3}) {
    shape->SetBrushColor(InactiveCaptionTextColour());
  }
}

}  // namespace kerno
