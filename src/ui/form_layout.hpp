#pragma once

// The main window's layout, the same on every toolkit: each window builds its controls from
// these figures and texts. Pixels are those of a layout made at 96 pixels per inch; places are
// the left and top edge within the client area. Texts are UTF-8.

namespace kerno::form_layout {

struct Box {
  int left;
  int top;
  int width;
  int height;
};

struct ControlLayout {
  Box place;
  const char* text;
  // Shown in the status bar while the pointer is over the control; empty for none.
  const char* hint;
};

inline constexpr char kCaption[] = " Vorda Update v0.05";
inline constexpr int kClientWidth = 250;
inline constexpr int kClientHeight = 263;
// The window's font, which every control but the status bar uses: a character height in pixels.
inline constexpr char kFontName[] = "System";
inline constexpr int kFontPixelHeight = 13;

inline constexpr char kCircleHint[] = "Красный - повторите еще раз ";

// In the order of creation; no two controls overlap.
inline constexpr ControlLayout kLabel1{{49, 8, 44, 16}, "Label1", ""};
inline constexpr ControlLayout kLabel2{{159, 8, 44, 16}, "Label2", ""};
inline constexpr ControlLayout kLabel3{{17, 112, 44, 16}, "Статус", ""};
inline constexpr ControlLayout kShape1{{28, 192, 65, 46}, "", kCircleHint};
inline constexpr ControlLayout kLabelCrc{{49, 58, 72, 16}, "Label_CRC", ""};
inline constexpr ControlLayout kLabelCrcFd{{159, 60, 72, 16}, "Label_CRC", ""};
inline constexpr ControlLayout kShape2{{94, 192, 65, 46}, "", kCircleHint};
inline constexpr ControlLayout kShape3{{159, 192, 65, 46}, "", kCircleHint};
// Docked to the bottom edge over the full width.
inline constexpr ControlLayout kStatusBar{{0, 244, 250, 19}, "", ""};
inline constexpr ControlLayout kComboBoxPort{{8, 80, 145, 24}, "Выберите порт...", "Выберите порт"};
inline constexpr ControlLayout kButtonOpenFile{{159, 30, 75, 25}, "Открыть", "Выберите файл прошивки"};
inline constexpr ControlLayout kEditFileName{{8, 30, 145, 24}, "Выберите файл...", "Имя файла прошивки"};
inline constexpr ControlLayout kButtonStart{{159, 80, 75, 25}, "Старт", "Запуск процесса"};
inline constexpr ControlLayout kProgressBar1{{8, 168, 234, 21}, "", ""};
inline constexpr ControlLayout kActivityIndicator1{{176, 122, 32, 32}, "", ""};
// The switch shows the caption of its state beside it.
inline constexpr ControlLayout kToggleSwitch1{{17, 134, 142, 20}, "", ""};
inline constexpr char kSwitchOnCaption[] = "Подключено";
inline constexpr char kSwitchOffCaption[] = "Ожидание";

inline constexpr int kProgressMaximum = 100;
inline constexpr int kProgressStep = 10;

static_assert(kStatusBar.place.top + kStatusBar.place.height == kClientHeight && kStatusBar.place.width == kClientWidth,
              "the status bar lies along the whole bottom edge");

// The controls that Tab reaches, in tab order; the windows index their own tables by these
// values. The order of creation keeps the same sequence, so a window whose tab order is its
// creation order needs nothing more.
enum class TabStop { ComboBox_Port, Button_OpenFile, Edit_FileName, Button_Start, ToggleSwitch1 };
inline constexpr TabStop kTabOrder[] = {TabStop::ComboBox_Port, TabStop::Button_OpenFile, TabStop::Edit_FileName,
                                        TabStop::Button_Start, TabStop::ToggleSwitch1};

}  // namespace kerno::form_layout
