// The Win32 window under wine: kerno-window-probe.exe builds the real window in-process, drives
// it through its own controls and handlers, and prints what it shows; this side plays the
// device on the COM ports of the prefix and holds the expectations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image/crc32.hpp"
#include "pty_pair.hpp"
#include "tools/simulated_device.hpp"
#include "wine_session.hpp"

namespace kerno {
namespace {

using wine_test::RunResult;
using wine_test::WineSession;

WineSession& Wine() { return WineSession::Instance(); }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const auto bar = line.find('|', start);
    fields.push_back(line.substr(start, bar - start));
    if (bar == std::string::npos) {
      return fields;
    }
    start = bar + 1;
  }
}

// The probe's lines, each split into its fields.
std::vector<std::vector<std::string>> Lines(const std::string& out) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(Fields(line));
  }
  return lines;
}

// The lines whose first field is `kind`, keyed by their second field.
std::map<std::string, std::vector<std::string>> ByName(const std::string& out, const std::string& kind) {
  std::map<std::string, std::vector<std::string>> found;
  for (const auto& fields : Lines(out)) {
    if (fields.size() >= 2 && fields[0] == kind) {
      found[fields[1]] = fields;
    }
  }
  return found;
}

// Runs the probe; a run whose arguments carry no device is made once and its report shared, as
// every window the probe builds costs wine seconds.
RunResult Probe(const std::vector<std::string>& arguments, const std::string& tag) {
  RunResult r = Wine().Run(KERNO_WINDOW_PROBE_EXE, arguments, "window-" + tag);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  return r;
}

const RunResult& ProbeOnce(const std::vector<std::string>& arguments) {
  static std::map<std::vector<std::string>, RunResult> reports;
  const auto known = reports.find(arguments);
  if (known != reports.end()) {
    return known->second;
  }
  std::string tag;
  for (const std::string& argument : arguments) {
    tag.append(tag.empty() ? "" : "-").append(argument);
  }
  return reports.emplace(arguments, Probe(arguments, tag)).first->second;
}

// --- layout ----------------------------------------------------------------------------------

struct LayoutRow {
  const char* name;
  const char* window_class;
  const char* place;
  const char* size;
  const char* text;
  const char* enabled;
  const char* status;  // the status bar with the pointer over the control
};

const char kCircleHint[] = "Красный - повторите еще раз ";

const LayoutRow kLayout[] = {
    {"Label1", "Static", "49,8", "44x16", "Label1", "enabled", ""},
    {"Label2", "Static", "159,8", "44x16", "Label2", "enabled", ""},
    {"Label3", "Static", "17,112", "44x16", "Статус", "enabled", ""},
    {"Shape1", "KernoCircleShape", "28,192", "65x46", "", "enabled", kCircleHint},
    {"Label_CRC", "Static", "49,58", "72x16", "Label_CRC", "enabled", ""},
    {"Label_CRC_FD", "Static", "159,60", "72x16", "Label_CRC", "enabled", ""},
    {"Shape2", "KernoCircleShape", "94,192", "65x46", "", "enabled", kCircleHint},
    {"Shape3", "KernoCircleShape", "159,192", "65x46", "", "enabled", kCircleHint},
    {"StatusBar", "msctls_statusbar32", "0,244", "250x19", "", "enabled", ""},
    {"ComboBox_Port", "ComboBox", "8,80", "145x24", "Выберите порт...", "enabled", "Выберите порт"},
    {"Button_OpenFile", "Button", "159,30", "75x25", "Открыть", "enabled", "Выберите файл прошивки"},
    // A disabled control gives its place to the window beneath: its hint never shows.
    {"Edit_FileName", "Edit", "8,30", "145x24", "Выберите файл...", "disabled", ""},
    {"Button_Start", "Button", "159,80", "75x25", "Старт", "disabled", ""},
    {"ProgressBar1", "msctls_progress32", "8,168", "234x21", "", "enabled", ""},
    {"ActivityIndicator1", "KernoActivityIndicator", "176,122", "32x32", "", "enabled", ""},
    {"ToggleSwitch1", "KernoToggleSwitch", "17,134", "142x20", "Ожидание", "disabled", ""},
};

int WidthOf(const std::string& size) { return std::stoi(size.substr(0, size.find('x'))); }
std::string HeightOf(const std::string& size) { return size.substr(size.find('x') + 1); }

TEST(WineWindow, EveryControlHasItsClassPlaceSizeTextStateAndHint) {
  const RunResult& r = ProbeOnce({"layout"});
  const auto controls = ByName(r.out, "control");
  ASSERT_EQ(controls.size(), std::size(kLayout)) << r.out;
  for (const LayoutRow& row : kLayout) {
    SCOPED_TRACE(row.name);
    const auto found = controls.find(row.name);
    ASSERT_NE(found, controls.end()) << r.out;
    const std::vector<std::string>& f = found->second;
    ASSERT_EQ(f.size(), 8U) << r.out;
    EXPECT_EQ(f[2], row.window_class);
    EXPECT_EQ(f[3], row.place);
    if (std::string(row.window_class) == "Static") {
      // Labels size themselves to their text: at least the layout's width, never cut off.
      EXPECT_GE(WidthOf(f[4]), WidthOf(row.size));
      EXPECT_EQ(HeightOf(f[4]), HeightOf(row.size));
    } else {
      EXPECT_EQ(f[4], row.size);
    }
    EXPECT_EQ(f[5], row.text);
    EXPECT_EQ(f[6], row.enabled);
    EXPECT_EQ(f[7], row.status);
  }
}

TEST(WineWindow, WindowIsFixedCentredAndTabSkipsWhatIsDisabled) {
  const RunResult& r = ProbeOnce({"layout"});
  const auto window = ByName(r.out, "window");
  ASSERT_EQ(window.count("TKernoForm"), 1U) << r.out;
  EXPECT_EQ(window.at("TKernoForm"),
            (std::vector<std::string>{"window", "TKernoForm", " Vorda Update v0.05", "250x263", "single", "minimize",
                                      "no maximize", "centred", "main icon"}));
  // The focus starts in the port list; with Start greyed, Tab goes to the open button and back.
  EXPECT_EQ(ByName(r.out, "tab").count("ComboBox_Port>Button_OpenFile>ComboBox_Port"), 1U) << r.out;
}

// --- the About box and start-up ---------------------------------------------------------------

TEST(WineWindow, AboutBoxIsTheLayoutAt120DpiScaledToFourFifths) {
  const RunResult& r = ProbeOnce({"about", "ok"});
  const auto about = ByName(r.out, "about");
  ASSERT_EQ(about.count("About"), 1U) << r.out;
  EXPECT_EQ(about.at("About"),
            (std::vector<std::string>{"about", "About", "294x214", "centred", "fixed dialog", "focus OKButton"}));
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Panel1", {"part", "Panel1", "KernoBevelPanel", "8,8", "277x158", ""}},
      {"OKButton", {"part", "OKButton", "Button", "118,175", "64x33", "OK"}},
      {"ProgramIcon", {"part", "ProgramIcon", "Static", "8,8", "64x56", ""}},
      {"ProductName", {"part", "ProductName", "Static", "86,16", "69x13", "Product Name"}},
      {"Version", {"part", "Version", "Static", "86,39", "37x13", "Version"}},
      {"Copyright", {"part", "Copyright", "Static", "8,78", "46x13", "Copyright"}},
      {"Comments", {"part", "Comments", "Static", "8,102", "51x13", "Comments"}},
  };
  EXPECT_EQ(ByName(r.out, "part"), expected);
  // Modal: the main window takes no input while the box is up, and takes it again after.
  EXPECT_NE(r.out.find("before|hidden\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("main window|takes no input\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("closed|hidden|after ok\nmain window|takes input\n"), std::string::npos) << r.out;
}

struct AboutClosing {
  const char* name;
  std::vector<std::string> steps;
  const char* expected;  // what the probe saw, from the first step on
};

class WineAboutClosing : public ::testing::TestWithParam<AboutClosing> {};

TEST_P(WineAboutClosing, ClosesOnEnterOkAndCloseBoxButNotOnEscape) {
  std::vector<std::string> arguments = {"about"};
  arguments.insert(arguments.end(), GetParam().steps.begin(), GetParam().steps.end());
  const RunResult& r = ProbeOnce(arguments);
  const std::string seen = r.out.substr(r.out.find("main window|takes no input\n") + 27);
  EXPECT_EQ(seen, GetParam().expected) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WineAboutClosing,
    ::testing::Values(
        AboutClosing{"escape_then_enter",
                     {"escape", "enter"},
                     "after|escape|still open\nclosed|hidden|after enter\nmain window|takes input\n"},
        AboutClosing{"ok_button", {"ok"}, "closed|hidden|after ok\nmain window|takes input\n"},
        AboutClosing{"close_box", {"close-box"}, "closed|hidden|after close-box\nmain window|takes input\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WineWindow, StartUpShowsTheWindowAloneEndsWith0AndAFailingOneWith3) {
  const RunResult& r = ProbeOnce({"start-up"});
  EXPECT_EQ(r.out,
            "shown|main window visible|About box hidden\n"
            "application|0|no window left\n"
            "box|kerno-window-probe.exe|Abnormal program termination\n"
            "box look|caption fits|centred\n"
            "failed start-up|3\n");
}

// --- kerno.exe itself --------------------------------------------------------------------------

// Statically linked, the program needs nothing beside it; its window closes with exit code 0.
TEST(WineWindow, KernoExeRunsFromABareFolderEndsWith0AndCarriesItsResources) {
  const std::filesystem::path bare = Wine().WorkDir() / "bare";
  std::filesystem::create_directories(bare);
  std::filesystem::copy_file(KERNO_EXE, bare / "kerno.exe", std::filesystem::copy_options::overwrite_existing);
  const RunResult& r = ProbeOnce({"program", "bare\\kerno.exe"});
  EXPECT_EQ(r.out,
            "program|window shown\n"
            "exit|0\n"
            "version|1.0.0.0|1.0.0.0|kerno|kerno|0409/1252\n"
            "manifest|common controls 6 yes|asInvoker yes|Windows 10 yes|Vista yes|DPI awareness no\n"
            "icon|240x240|32 bits\n");
}

// --- flows -----------------------------------------------------------------------------------

// A firmware file in the programs' folder, where its bare name finds it; returns its CRC-32 in
// the window's form.
std::string WriteFirmware(const std::string& name, std::uint32_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 13 + i / 509) & 0xFF);
  }
  std::ofstream(Wine().WorkDir() / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return CrcDisplayForm(CalcCRC32(bytes.data(), size));
}

// A file name is UTF-16 from the dialog to the file system and back to the field.
TEST(WineWindow, FileWithARussianNameLoadsAndShowsItsName) {
  const std::string crc = WriteFirmware("прошивка.bin", 1000);
  const RunResult r = Probe({"flow", "load-russian"}, "russian-name");
  const auto state = ByName(r.out, "state");
  ASSERT_EQ(state.count("Edit_FileName"), 1U) << r.out;
  EXPECT_EQ(state.at("Edit_FileName").at(2), "прошивка.bin");
  EXPECT_EQ(state.at("Label_CRC").at(2), crc);
}

// A HEX file loads as the image its records build; the status bar says so whenever the pointer
// rests on no control with a hint, and a raw file after it leaves the bar empty as before.
TEST(WineWindow, HexFileSaysWhatWasBuiltInTheStatusBar) {
  std::ofstream(Wine().WorkDir() / "app.hex", std::ios::binary)
      << ":020000040800F2\n:0400000001020304F2\n:0400080001020304EA\n:00000001FF\n";
  const std::uint8_t built[] = {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  const RunResult hex = Probe({"flow", "load=app.hex"}, "hex-file");
  const auto state = ByName(hex.out, "state");
  ASSERT_EQ(state.count("status at rest"), 1U) << hex.out;
  EXPECT_EQ(state.at("status at rest").at(2),
            "Intel HEX: 12 bytes from 0x08000000 to 0x0800000B, 4 of them filled with 0xFF");
  EXPECT_EQ(state.at("Label_CRC").at(2), CrcDisplayForm(CalcCRC32(built, sizeof built)));
  EXPECT_EQ(state.at("Edit_FileName").at(2), "app.hex");

  WriteFirmware("app.bin", 100);
  const RunResult raw = Probe({"flow", "load=app.hex", "load=app.bin"}, "hex-then-raw");
  const auto after = ByName(raw.out, "state");
  ASSERT_EQ(after.count("status at rest"), 1U) << raw.out;
  EXPECT_EQ(after.at("status at rest").at(2), "");
}

// A file let go over the window loads as one chosen in the dialog, which then opens in its
// folder; several files at once are left alone.
TEST(WineWindow, DroppedFileLoadsAndTheDialogThenOpensInItsFolder) {
  const std::string crc = WriteFirmware("dropped.bin", 1000);
  WriteFirmware("other.bin", 10);
  const RunResult r = Probe({"flow", "dialog-folder", "drop=dropped.bin", "dialog-folder", "drop=other.bin|other.bin"},
                            "drop");
  std::vector<std::string> folders;
  for (const auto& fields : Lines(r.out)) {
    if (fields[0] == "dialog-folder") {
      folders.push_back(fields.size() == 2 ? fields[1] : "malformed");
    }
  }
  ASSERT_EQ(folders.size(), 2U) << r.out;
  EXPECT_EQ(folders[0], "");
  const std::string work_dir = Wine().WorkDir().filename().string();
  EXPECT_EQ(folders[1].substr(folders[1].size() - std::min(folders[1].size(), work_dir.size() + 1)), "\\" + work_dir)
      << folders[1];
  const auto state = ByName(r.out, "state");
  ASSERT_EQ(state.count("Edit_FileName"), 1U) << r.out;
  EXPECT_EQ(state.at("Edit_FileName").at(2), "dropped.bin");
  EXPECT_EQ(state.at("Label_CRC").at(2), crc);
}

void NoDevice(sim::DeviceBehaviour&) {}
void Correct(sim::DeviceBehaviour&) {}

struct Flow {
  const char* name;
  void (*device)(sim::DeviceBehaviour&);  // NoDevice: no port is linked
  std::uint32_t size;
  std::vector<std::string> actions;          // "load" loads the flow's file
  std::vector<std::string> boxes;            // "caption|text", in order
  std::map<std::string, std::string> state;  // "$CRC" and "$SIZE" stand for the file's
  std::string line = {};                     // a further line the probe prints: how the window was closed, the list
};

class WineWindowFlow : public ::testing::TestWithParam<Flow> {};

TEST_P(WineWindowFlow, WindowShowsTheOutcome) {
  const Flow& flow = GetParam();
  const int com = 3;
  std::unique_ptr<sim::SimulatedDevice> device;
  if (flow.device != NoDevice) {
    sim::DeviceBehaviour behaviour;
    behaviour.baud = 115200;
    flow.device(behaviour);
    device = std::make_unique<sim::SimulatedDevice>(behaviour);
    device->Start();
    Wine().LinkPort(com, device->PortName());
  }
  std::string why;
  ASSERT_TRUE(Wine().OnlyTestPortsLinked(why)) << "not probing: " << why;

  const std::string file = std::string(flow.name) + ".bin";
  const std::string crc = WriteFirmware(file, flow.size);
  std::vector<std::string> arguments = {"flow"};
  for (const std::string& action : flow.actions) {
    arguments.push_back(action == "load" ? "load=" + file : action);
  }
  const RunResult r = Probe(arguments, std::string("flow-") + flow.name);
  Wine().UnlinkPort(com);

  std::vector<std::string> boxes;
  for (const auto& fields : Lines(r.out)) {
    if (fields[0] == "box") {
      boxes.push_back(fields.size() == 3 ? fields[1] + "|" + fields[2] : "malformed box line");
    }
  }
  EXPECT_EQ(boxes, flow.boxes) << r.out;
  if (!flow.line.empty()) {
    EXPECT_NE(("\n" + r.out).find("\n" + flow.line + "\n"), std::string::npos) << r.out;
  }
  // Every box has room for its caption in the title bar, and stays centred on the screen.
  for (const auto& fields : Lines(r.out)) {
    if (fields[0] == "box look") {
      EXPECT_EQ(fields, (std::vector<std::string>{"box look", "caption fits", "centred"})) << r.out;
    }
  }
  const auto state = ByName(r.out, "state");
  for (auto [name, value] : flow.state) {
    if (value == "$CRC") {
      value = crc;
    } else if (value == "$SIZE") {
      value = std::to_string(flow.size);
    } else if (value == "$FILE") {
      value = file;
    }
    const auto found = state.find(name);
    ASSERT_NE(found, state.end()) << name << " in\n" << r.out;
    EXPECT_EQ(found->second.at(2), value) << name << " in\n" << r.out;
  }
  // However the flow went, the program then ends.
  EXPECT_NE(r.out.find("\nended|"), std::string::npos) << r.out;
}

// The code's line, then why (new lines as \n).
const std::string kHangUp =
    "Ошибка|Ошибка порта (2)\\nНе удалось прочитать состояние порта: устройство отключено или разорвало связь";
const std::string kClosed = "Ошибка|Ошибка порта (2)\\nЗагрузка остановлена: окно закрыто";
const std::string kWriteStalled =
    "Ошибка|Ошибка порта (2)\\nЗапись в порт не продвигается: устройство отключено или перестало принимать данные";
const std::string kNoSuchPort = "Ошибка|Ошибка порта (1)\\nПорт не найден: подключён ли адаптер?";
// The session parks every COM port it has not linked on a folder, which wine reports as held.
const std::string kParkedPort = "Ошибка|Ошибка порта (1)\\nПорт занят другой программой";

// What every Start leaves behind, whatever its outcome.
std::map<std::string, std::string> Restored(std::map<std::string, std::string> state) {
  state.insert({{"border", "sizeable"},
                {"client area", "kept"},
                {"ActivityIndicator1", "still"},
                {"ToggleSwitch1", "Ожидание"},
                {"ProgressBar1", "0"},
                {"port list", "enabled"},
                {"PortHandle", "none"}});
  return state;
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WineWindowFlow,
    ::testing::Values(
        Flow{"success",
             Correct,
             6000,
             {"dropdown", "pick=0", "load", "start"},
             {},
             Restored({{"Label1", "$SIZE"},
                       {"Label2", "$SIZE"},
                       {"Label_CRC", "$CRC"},
                       {"Label_CRC_FD", "$CRC"},
                       {"Edit_FileName", "$FILE"},
                       {"ComboBox_Port", "COM3"},
                       {"Shape1", "lime"},
                       {"Shape2", "lime"},
                       {"Shape3", "lime"},
                       {"PortError", "errNone"},
                       {"window", "shown"},
                       {"Start", "enabled"},
                       {"status over Start", "Запуск процесса"}})},
        Flow{"crc_fails",
             [](auto& d) { d.crc_error = 0x00010000U; },
             6000,
             {"dropdown", "pick=0", "load", "start"},
             {},
             Restored({{"Label1", "$SIZE"},
                       {"Label2", "$SIZE"},
                       {"Shape1", "red"},
                       {"Shape2", "lime"},
                       {"Shape3", "red"},
                       {"PortError", "errNone"}})},
        Flow{"hang_up",
             [](auto& d) { d.hang_up_after = 3000; },
             20000,
             {"dropdown", "pick=0", "load", "start"},
             {kHangUp},
             Restored({{"Shape1", "red"}, {"window", "shown"}})},
        // After a discovery and before an item is picked, the port text is empty.
        Flow{"empty_port_text",
             Correct,
             100,
             {"load", "dropdown", "start"},
             {kNoSuchPort},
             Restored({{"Label1", "Label1"},
                       {"Label2", "Label2"},
                       {"Label_CRC_FD", "Label_CRC"},
                       {"Shape1", "red"},
                       {"Shape2", "idle"},
                       {"Shape3", "idle"},
                       {"PortError", "errOpen"}})},
        Flow{"port_of_no_device",
             Correct,
             100,
             {"load", "dropdown", "port=COM17", "start"},
             {kParkedPort},
             Restored({{"Shape1", "red"}, {"Shape2", "idle"}, {"Shape3", "idle"}, {"PortError", "errOpen"}})},
        Flow{"discovery_finds_nothing",
             NoDevice,
             100,
             {"load", "dropdown"},
             {"Ошибка|Устройтво не обнаружено"},
             {{"items", ""}, {"ComboBox_Port", ""}, {"Start", "disabled"}, {"status over Start", ""}}},
        Flow{"discovery_lists_the_device",
             Correct,
             100,
             {"dropdown"},
             {},
             {{"items", "COM3"}, {"ComboBox_Port", ""}, {"Start", "disabled"}}},
        // The list stays shut when there is nothing to show, and shows every item whole.
        Flow{"list_of_no_device", NoDevice, 100, {"list"}, {"Ошибка|Устройтво не обнаружено"}, {}, "list|closed|whole"},
        Flow{"list_of_the_device", Correct, 100, {"list"}, {}, {{"items", "COM3"}}, "list|open|whole"},
        // The list dropped and picked from, the file typed into the system's dialog, Enter on
        // each button: no mouse.
        Flow{"keyboard_only",
             Correct,
             6000,
             {"key=alt-down", "key=down", "key=enter", "key=tab", "type-file=keyboard_only.bin", "key=enter", "key=tab",
              "key=enter"},
             {},
             Restored({{"Label1", "$SIZE"},
                       {"Label2", "$SIZE"},
                       {"Edit_FileName", "$FILE"},
                       {"ComboBox_Port", "COM3"},
                       {"Shape1", "lime"},
                       {"Shape2", "lime"},
                       {"Shape3", "lime"},
                       {"PortError", "errNone"}})},
        // Wine does not make a COM port exclusive: a port another program holds opens all the
        // same (on Windows the open fails, "Ошибка порта (1)", held by another program).
        Flow{"port_held_opens_under_wine",
             Correct,
             6000,
             {"hold=COM3", "dropdown", "pick=0", "load", "start"},
             {},
             Restored({{"Label1", "$SIZE"}, {"Shape1", "lime"}, {"Shape2", "lime"}, {"Shape3", "lime"}}),
             "hold|open"},
        Flow{"keypad_enter_on_start",
             Correct,
             6000,
             {"dropdown", "pick=0", "load", "key=tab", "key=keypad-enter"},
             {},
             Restored({{"Label1", "$SIZE"}, {"Shape1", "lime"}, {"Shape2", "lime"}, {"Shape3", "lime"}})},
        // A close during the run: the run stops, the user is told, and then the program ends.
        Flow{"close_while_announcing",
             [](auto& d) { d.answer_announce = false; },
             6000,
             {"dropdown", "pick=0", "load", "close-when=announcing", "start"},
             {kClosed},
             Restored({{"Shape1", "red"}, {"window", "hidden"}}),
             "closing|announcing|border single"},
        // The window loses its border when the device answers.
        Flow{"close_while_streaming",
             Correct,
             100000,
             {"dropdown", "pick=0", "load", "close-when=connected", "start"},
             {kClosed},
             Restored({{"Shape1", "red"}, {"window", "hidden"}}),
             "closing|connected|border none"}),
    [](const auto& info) { return std::string(info.param.name); });

// The device answers and then stops reading (a process stopped with SIGSTOP): a Win32 write
// with no time-out would hold the window for good. The window fails the link instead, about a
// second after the queue filled, and tells the user.
TEST(WineWindow, DeviceThatStopsReadingFailsTheLinkAndTheWindowSaysSo) {
  const int com = 4;
  testing::PtyPair line;
  Wine().LinkPort(com, line.SlavePath());
  std::thread device([&line] {
    if (line.Receive(6, std::chrono::seconds(30)).size() == 6) {
      line.Send({0x13, 0x11});
    }
  });
  const std::string file = "stops-reading.bin";
  WriteFirmware(file, 1 << 20);
  const auto started = std::chrono::steady_clock::now();
  const RunResult r = Probe({"flow", "dropdown", "pick=0", "load=" + file, "start"}, "flow-stops-reading");
  const auto took = std::chrono::steady_clock::now() - started;
  device.join();
  Wine().UnlinkPort(com);
  EXPECT_NE(r.out.find("box|" + kWriteStalled), std::string::npos) << r.out;
  const auto state = ByName(r.out, "state");
  ASSERT_NE(state.find("PortError"), state.end()) << r.out;
  EXPECT_EQ(state.at("PortError").at(2), "errWrite") << r.out;
  EXPECT_LT(took, std::chrono::seconds(40)) << "from the probe's start, wine's included";
}

// The window against an emulated board that runs the device's own receiver, on COM7:
// scripts/test-device.sh boots the board under QEMU, names its port and the image in
// KERNO_BOARD_PORT and KERNO_BOARD_IMAGE, runs this case alone and reads the image back from the
// board's memory. The Windows step runs it, once the wine session's programs are built.
TEST(WineWindow, UploadToAnEmulatedBoardOnCom7) {
  const char* port = std::getenv("KERNO_BOARD_PORT");
  const char* image = std::getenv("KERNO_BOARD_IMAGE");
  if (port == nullptr || image == nullptr) {
    GTEST_SKIP() << "scripts/test-device.sh runs this against a board it booted";
  }
  const int com = 7;
  Wine().LinkPort(com, port);
  std::string why;
  ASSERT_TRUE(Wine().OnlyTestPortsLinked(why)) << "not probing: " << why;
  std::filesystem::copy_file(image, Wine().WorkDir() / "board.bin", std::filesystem::copy_options::overwrite_existing);
  const RunResult r = Probe({"flow", "dropdown", "pick=0", "load=board.bin", "start"}, "flow-board");
  Wine().UnlinkPort(com);
  for (const auto& fields : Lines(r.out)) {
    EXPECT_NE(fields[0], "box") << r.out;
  }
  const auto state = ByName(r.out, "state");
  for (const auto& [name, value] : std::map<std::string, std::string>{{"ComboBox_Port", "COM7"},
                                                                      {"Shape1", "lime"},
                                                                      {"Shape2", "lime"},
                                                                      {"Shape3", "lime"},
                                                                      {"PortError", "errNone"}}) {
    const auto found = state.find(name);
    ASSERT_NE(found, state.end()) << name << " in\n" << r.out;
    EXPECT_EQ(found->second.at(2), value) << name << " in\n" << r.out;
  }
  ASSERT_NE(state.find("Label2"), state.end()) << r.out;
  std::printf("[  board   ] size %s, CRC %s\n", state.at("Label2").at(2).c_str(),
              state.at("Label_CRC_FD").at(2).c_str());
}

}  // namespace
}  // namespace kerno
