// The window's handlers through a window without a toolkit: every flow against the simulated
// device on a pseudo-terminal, the outcomes as tables.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "address_records.hpp"
#include "controller_inspector.hpp"
#include "core_wait.hpp"
#include "fake_sysfs.hpp"
#include "fake_kerno_view.hpp"
#include "image/crc32.hpp"
#include "other_program.hpp"
#include "pty_pair.hpp"
#include "tools/simulated_device.hpp"
#include "ui/load_failure_text.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeKernoView;
using testing::PtyPair;
using Look = FakeKernoView::Look;

constexpr auto Idle = IndicatorColour::Idle;
constexpr auto Lime = IndicatorColour::Lime;
constexpr auto Red = IndicatorColour::Red;

std::vector<std::uint8_t> TestImage(std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; ++i) {
    image[i] = static_cast<std::uint8_t>((i * 37 + i / 256) & 0xFF);
  }
  return image;
}

// A window with its controller, a folder for firmware files, and a registry of simulated ports
// that only this process fills, so the discovery sees no other test's devices.
class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "registry");
    ::setenv("KERNO_SIM_DIR", (folder_ / "registry").c_str(), 1);
    view.Attach(controller);
    controller.FormCreate();
  }
  void TearDown() override { fs::remove_all(folder_); }

  KernoControllerInspector Fields() const { return KernoControllerInspector(controller); }

  fs::path WriteFile(const std::string& name, const std::vector<std::uint8_t>& content) const {
    const fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
  }

  void Load(const fs::path& path) {
    view.chosen_file = path;
    controller.FileOpen1Execute();
  }

  // A device on a pseudo-terminal that the discovery lists.
  sim::SimulatedDevice& StartDevice(sim::DeviceBehaviour behaviour = {}) {
    device.emplace(behaviour);
    device->Start(/*register_port=*/true);
    return *device;
  }

  // What a person does before pressing Start: load the file, open the port list, pick the port.
  void Prepare(const std::vector<std::uint8_t>& image) {
    Load(WriteFile("firmware.bin", image));
    controller.ComboBox_PortChange();
    ASSERT_EQ(view.port_items, std::vector<std::string>{device->PortName() + " — simulated device"});
    view.port_text = view.port_items.front();
    ASSERT_TRUE(view.look.enabled[EnabledControl::Button_Start]);
  }

  // What every Start flow gives back, whatever the outcome.
  void ExpectControlsRestored() {
    EXPECT_EQ(view.look.border, bsSizeable);
    EXPECT_FALSE(view.look.animate);
    EXPECT_EQ(view.look.switch_state, tssOff);
    EXPECT_EQ(view.look.progress, 0);
    EXPECT_FALSE(view.look.timer);
    EXPECT_TRUE(view.look.enabled[EnabledControl::ComboBox_Port]);
    EXPECT_TRUE(view.look.enabled[EnabledControl::Button_OpenFile]);
    EXPECT_FALSE(controller.Running());
  }

  // The window holds the device's port no longer: another program can take it.
  void ExpectPortReleased() const { EXPECT_TRUE(kerno::testing::PortIsFree(device->PortName())); }

  FakeKernoView view;
  KernoController controller{view};
  std::optional<sim::SimulatedDevice> device;
  fs::path folder_ = fs::temp_directory_path() / ("kerno-controller-" + std::to_string(::getpid()));
};

// Which port Start is pressed with: the device's, or one that cannot be opened.
enum class PortChoice { Device, Empty, NoSuchDevice, HeldByAnotherProgram };

struct StartCase {
  const char* name;
  sim::DeviceBehaviour device;
  PortChoice port;
  const char* box;    // its first line; nullptr: none
  const char* cause;  // how its second line begins; nullptr: none
  std::array<IndicatorColour, 3> shapes;
  bool labels_filled;
};

void PrintTo(const StartCase& start_case, std::ostream* out) { *out << start_case.name; }

sim::DeviceBehaviour With(const std::function<void(sim::DeviceBehaviour&)>& change) {
  sim::DeviceBehaviour behaviour;
  change(behaviour);
  return behaviour;
}

class ControllerStart : public Controller, public ::testing::WithParamInterface<StartCase> {};

TEST_P(ControllerStart, EndsWithItsBoxItsIndicatorsAndTheControlsRestored) {
  const StartCase& c = GetParam();
  StartDevice(c.device);
  const std::vector<std::uint8_t> image = TestImage(5000);
  Prepare(image);
  kerno::testing::OtherProgram other_program;
  switch (c.port) {
    case PortChoice::Device:
      break;
    case PortChoice::Empty:
      view.port_text.clear();
      break;
    case PortChoice::NoSuchDevice:
      view.port_text = "/dev/kerno-no-such-port";
      break;
    case PortChoice::HeldByAnotherProgram:
      ASSERT_TRUE(other_program.Takes(device->PortName()));
      break;
  }
  view.look.shapes = {Lime, Red, Lime};  // what an earlier run left

  controller.Button_StartClick();

  if (c.box == nullptr) {
    EXPECT_TRUE(view.boxes.empty());
  } else {
    ASSERT_EQ(view.boxes.size(), 1U);
    EXPECT_EQ(view.boxes.front().caption, "Ошибка");
    const std::string& text = view.boxes.front().text;
    EXPECT_EQ(text.substr(0, text.find('\n')), c.box);
    if (c.cause == nullptr) {
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    } else {
      EXPECT_EQ(text.find(std::string("\n") + c.cause), text.find('\n')) << text;
    }
    // The box comes before anything is restored.
    EXPECT_FALSE(view.boxes.front().behind.enabled[EnabledControl::ComboBox_Port]);
  }
  EXPECT_EQ(view.look.shapes, c.shapes);
  if (c.labels_filled) {
    EXPECT_NE(view.look.texts[TextControl::Label1], "Label1");
    EXPECT_NE(view.look.texts[TextControl::Label_CRC_FD], "Label_CRC");
  } else {
    EXPECT_EQ(view.look.texts[TextControl::Label1], "Label1");
    EXPECT_EQ(view.look.texts[TextControl::Label2], "Label2");
  }
  if (c.port != PortChoice::Device) {
    EXPECT_EQ(Fields().PortError(), errOpen);
  } else if (c.box == nullptr) {
    EXPECT_EQ(Fields().PortError(), errNone);
  } else {
    EXPECT_NE(Fields().PortError(), errNone);
  }
  EXPECT_TRUE(view.look.enabled[EnabledControl::Button_Start]);
  EXPECT_EQ(view.look.programs_ended, 0);
  ExpectControlsRestored();
  // A device that hung up took its port away with it.
  if (c.port == PortChoice::Device && !c.device.hang_up_after && !c.device.hang_up_after_report) {
    ExpectPortReleased();
  }
  if (c.shapes == std::array{Lime, Lime, Lime}) {
    EXPECT_EQ(view.look.texts[TextControl::Label1], "5000");
    EXPECT_EQ(view.look.texts[TextControl::Label2], "5000");
    EXPECT_EQ(view.look.texts[TextControl::Label_CRC_FD], view.look.texts[TextControl::Label_CRC]);
    EXPECT_EQ(device->Log().image, image);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ControllerStart,
    ::testing::Values(
        StartCase{"Passes", {}, PortChoice::Device, nullptr, nullptr, {Lime, Lime, Lime}, true},
        StartCase{"WrongLength",
                  With([](auto& d) { d.length_error = 1; }),
                  PortChoice::Device,
                  nullptr,
                  nullptr,
                  {Red, Red, Lime},
                  true},
        StartCase{"WrongCrc",
                  With([](auto& d) { d.crc_error = 0x100; }),
                  PortChoice::Device,
                  nullptr,
                  nullptr,
                  {Red, Lime, Red},
                  true},
        StartCase{"NeverPauses",
                  With([](auto& d) { d.pauses = false; }),
                  PortChoice::Device,
                  nullptr,
                  nullptr,
                  {Red, Lime, Lime},
                  true},
        StartCase{"LinkFails",
                  With([](auto& d) { d.hang_up_after = 2048; }),
                  PortChoice::Device,
                  "Ошибка порта (2)",
                  "Не удалось прочитать состояние порта: устройство отключено или разорвало связь",
                  {Red, Red, Lime},
                  true},
        // The device confirms the image and hangs up before the report's quiet has passed: the
        // left circle follows the checks, and the box says that the image had got there.
        StartCase{"ConfirmedThenLinkFails",
                  With([](auto& d) { d.hang_up_after_report = 200ms; }),
                  PortChoice::Device,
                  "Ошибка порта (2)",
                  "Устройство подтвердило приём образа до того, как связь прервалась\n"
                  "Не удалось прочитать состояние порта: устройство отключено или разорвало связь",
                  {Lime, Lime, Lime},
                  true},
        StartCase{
            "EmptyPortName", {}, PortChoice::Empty, "Ошибка порта (1)", "Порт не найден", {Red, Idle, Idle}, false},
        StartCase{
            "NoSuchPort", {}, PortChoice::NoSuchDevice, "Ошибка порта (1)", "Порт не найден", {Red, Idle, Idle}, false},
        StartCase{"PortHeld",
                  {},
                  PortChoice::HeldByAnotherProgram,
                  "Ошибка порта (1)",
                  "Порт занят другой программой",
                  {Red, Idle, Idle},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controller, RunShowsTheDeviceAnsweringAndItsProgress) {
  StartDevice();
  Prepare(TestImage(20000));
  std::optional<Look> answered;
  int highest_progress = 0;
  view.user = [&] {
    if (view.look.switch_state == tssOn && !answered) {
      answered = view.look;
    }
    highest_progress = std::max(highest_progress, view.look.progress);
  };

  controller.Button_StartClick();

  ASSERT_TRUE(answered.has_value());
  EXPECT_EQ(answered->border, bsNone);
  EXPECT_FALSE(answered->animate);
  EXPECT_FALSE(answered->timer);
  // Nothing that could start a second run or a load while this one goes on.
  EXPECT_FALSE(answered->enabled[EnabledControl::ComboBox_Port]);
  EXPECT_FALSE(answered->enabled[EnabledControl::Button_Start]);
  EXPECT_FALSE(answered->enabled[EnabledControl::Button_OpenFile]);
  EXPECT_GT(highest_progress, 0);
  EXPECT_EQ(device->Log().announced_size, 20000U);
  ExpectControlsRestored();
  ExpectPortReleased();
}

// A device paced at the line rate keeps the port's queue full all through the stream: the run
// waits for room in short turns, and the window gets its turn far more often than the second a
// blocking wait for room took.
TEST_F(Controller, PacedRunKeepsTheWindowAnswering) {
  sim::DeviceBehaviour paced;
  paced.baud = 115200;
  StartDevice(paced);
  Prepare(TestImage(65536));
  std::chrono::steady_clock::time_point last_pump{};
  std::chrono::nanoseconds queued_at_last_pump{};
  std::chrono::steady_clock::duration longest_gap{};
  view.user = [&] {
    const auto now = std::chrono::steady_clock::now();
    const auto queued = kerno::testing::TimeQueuedForACore();
    if (last_pump != std::chrono::steady_clock::time_point{}) {
      longest_gap = std::max(longest_gap, (now - last_pump) - (queued - queued_at_last_pump));
    }
    last_pump = now;
    queued_at_last_pump = queued;
  };

  controller.Button_StartClick();

  EXPECT_EQ(view.look.shapes[0], Lime);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_LT(longest_gap, std::chrono::milliseconds(500))
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest_gap).count() << " ms";
}

// The moment of a run at which the user closes the window, and the device that makes it last.
struct CloseMoment {
  const char* name;
  sim::DeviceBehaviour device;
  std::size_t image_size;
  std::function<bool(const Look&)> now;
};

void PrintTo(const CloseMoment& moment, std::ostream* out) { *out << moment.name; }

class ControllerCloseDuringARun : public Controller, public ::testing::WithParamInterface<CloseMoment> {};

TEST_P(ControllerCloseDuringARun, RunStopsTheUserIsToldThenTheProgramEnds) {
  StartDevice(GetParam().device);
  Prepare(TestImage(GetParam().image_size));
  bool closed = false;
  view.user = [&] {
    if (!closed && GetParam().now(view.look)) {
      closed = true;
      EXPECT_TRUE(controller.CloseRequested());
      // Released at the close, not once the run has wound down.
      ExpectPortReleased();
      EXPECT_EQ(Fields().PortError(), errClosing);
    }
  };

  controller.Button_StartClick();

  ASSERT_TRUE(closed);
  ASSERT_EQ(view.boxes.size(), 1U);
  EXPECT_EQ(view.boxes.front().caption, "Ошибка");
  // The first line is the code's; the second says why, although the window is gone by now.
  EXPECT_EQ(view.boxes.front().text, "Ошибка порта (2)\nЗагрузка остановлена: окно закрыто");
  EXPECT_EQ(view.boxes.front().behind.programs_ended, 0);
  EXPECT_EQ(view.look.programs_ended, 1);
  EXPECT_EQ(view.look.shapes[0], Red);
  EXPECT_NE(Fields().PortError(), errNone);
  ExpectControlsRestored();
  ExpectPortReleased();

  controller.FormDestroy();
  EXPECT_EQ(view.look.programs_ended, 1);
}

// The progress bar tells the phases apart: it is full once the last chunk has been handed to the
// port. A slow device keeps the host streaming: it takes bytes far slower than the host writes them.
std::vector<CloseMoment> RunPhases() {
  return {CloseMoment{"Handshake", With([](auto& d) { d.answer_announce = false; }), 6400,
                      [](const Look& look) { return look.timer; }},
          CloseMoment{"Streaming", With([](auto& d) {
                        d.baud = 115200;
                        d.pause_every = 512;
                      }),
                      300000,
                      [](const Look& look) {
                        return look.switch_state == tssOn && look.progress > 0 && look.progress < 100;
                      }},
          // 6400 bytes: a step after every chunk, so the bar is full only when the last one is sent.
          CloseMoment{"ClosingXonAndReport", With([](auto& d) { d.report_delay = 1500ms; }), 6400,
                      [](const Look& look) { return look.progress == 100; }}};
}

INSTANTIATE_TEST_SUITE_P(Phases, ControllerCloseDuringARun, ::testing::ValuesIn(RunPhases()),
                         [](const auto& info) { return std::string(info.param.name); });

class ControllerThrowDuringARun : public Controller, public ::testing::WithParamInterface<CloseMoment> {};

// Whatever throws in the middle of a run leaves Start with the window as any run leaves it: the
// timer no longer holds the run's schedule, whose stack is gone, and the port is free.
TEST_P(ControllerThrowDuringARun, ExceptionLeavesStartWithTheWindowRestoredAndThePortFree) {
  StartDevice(GetParam().device);
  Prepare(TestImage(GetParam().image_size));
  bool thrown = false;
  view.user = [&] {
    if (!thrown && GetParam().now(view.look)) {
      thrown = true;
      throw std::runtime_error("thrown by the window mid-run");
    }
  };

  EXPECT_THROW(controller.Button_StartClick(), std::runtime_error);

  ASSERT_TRUE(thrown);
  EXPECT_FALSE(Fields().Announcing());
  EXPECT_EQ(view.look.shapes[0], Red);
  EXPECT_TRUE(view.look.enabled[EnabledControl::Button_Start]);
  ExpectControlsRestored();
  EXPECT_TRUE(kerno::testing::PortIsFree(device->PortName()));
}

INSTANTIATE_TEST_SUITE_P(Phases, ControllerThrowDuringARun, ::testing::ValuesIn(RunPhases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A window closed mid-stream leaves the device inside that image. Once the device has given up
// on it, the next window's Start uploads in full. The device's silence limit is one a loaded
// machine's host does not reach in the middle of the second upload.
TEST_F(Controller, NextStartWorksOnceTheDeviceGaveUpOnAnImageClosedMidStream) {
  StartDevice(With([](auto& d) {
    d.baud = 115200;
    d.pause_every = 512;
    d.abandon_after = 2s;
  }));
  Prepare(TestImage(300000));
  view.user = [&] {
    if (!controller.Running() || view.look.switch_state != tssOn || view.look.progress == 0) {
      return;
    }
    view.user = nullptr;
    controller.CloseRequested();
  };
  controller.Button_StartClick();
  ASSERT_EQ(view.look.programs_ended, 1);
  for (int waited = 0; device->Log().uploads_abandoned == 0 && waited < 600; ++waited) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(device->Log().uploads_abandoned, 1U);

  // The program ended with the window; the user starts it again.
  FakeKernoView next_view;
  KernoController next{next_view};
  next_view.Attach(next);
  next.FormCreate();
  const std::vector<std::uint8_t> image = TestImage(7000);
  next_view.chosen_file = WriteFile("next.bin", image);
  next.FileOpen1Execute();
  next.ComboBox_PortChange();
  ASSERT_EQ(next_view.port_items.size(), 1U);
  next_view.port_text = next_view.port_items.front();
  next.Button_StartClick();

  EXPECT_TRUE(next_view.boxes.empty());
  EXPECT_EQ(next_view.look.shapes, (std::array{Lime, Lime, Lime}));
  EXPECT_EQ(device->Log().image, image);
}

TEST_F(Controller, CloseWithoutARunEndsTheProgramAtOnceAndShowsNothing) {
  EXPECT_TRUE(controller.CloseRequested());

  EXPECT_EQ(view.look.programs_ended, 1);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(Fields().PortError(), errClosing);
}

TEST_F(Controller, LoadShowsTheBareNameAndCrc) {
  Load(WriteFile("check.bin", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}));

  EXPECT_EQ(view.look.texts[TextControl::Edit_FileName], "check.bin");
  EXPECT_EQ(view.look.texts[TextControl::Label_CRC], "$CBF43926");
  EXPECT_EQ(Fields().FirmwareName(), "check.bin");
  EXPECT_EQ(Fields().FirmwareSize(), 9U);
  EXPECT_EQ(Fields().FirmwareCRC(), 0xCBF43926U);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Controller, FailedLoadNamesTheFileAndTheCauseAndKeepsTheLastImage) {
  Load(WriteFile("first.bin", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  const auto data_before = Fields().FirmwareData();
  const fs::path too_large = WriteFile("huge.bin", {});
  fs::resize_file(too_large, kMaxImageSize);
  const struct {
    fs::path path;
    LoadFailure failure;
  } cases[] = {
      {too_large.parent_path() / "missing.bin", LoadFailure::NotFound},
      {too_large.parent_path(), LoadFailure::NotAFile},
      {too_large, LoadFailure::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    view.boxes.clear();

    Load(c.path);

    ASSERT_EQ(view.boxes.size(), 1U);
    EXPECT_EQ(view.boxes.front().caption, "Ошибка");
    EXPECT_EQ(view.boxes.front().text, LoadFailureText(c.path.string(), LoadError{c.failure, "", {}}));
    EXPECT_EQ(Fields().FirmwareName(), "first.bin");
    EXPECT_EQ(Fields().FirmwareData(), data_before);
    EXPECT_EQ(Fields().FirmwareCRC(), 0xCBF43926U);
    EXPECT_EQ(view.look.texts[TextControl::Edit_FileName], "first.bin");
    EXPECT_EQ(view.look.texts[TextControl::Label_CRC], "$CBF43926");
  }
}

// A HEX file is loaded as the image its records build: the status bar says what was built and
// the CRC is the built image's, the one the device will report. A raw file after it clears the
// bar, and a bad record is refused like any file that cannot be loaded, its line named.
TEST_F(Controller, HexFileLoadsAsItsBuiltImageAndABadRecordIsRefusedWithItsLine) {
  const std::string hex = test::HexLinearBase(0x0800) + test::HexData(0, {'1', '2', '3', '4'}) +
                          test::HexData(8, {'6', '7', '8', '9'}) + test::kHexEnd;
  Load(WriteFile("app.hex", std::vector<std::uint8_t>(hex.begin(), hex.end())));

  const std::string built =
      "1234\xFF\xFF\xFF\xFF"
      "6789";
  EXPECT_EQ(view.look.texts[TextControl::Edit_FileName], "app.hex");
  EXPECT_EQ(Fields().FirmwareSize(), built.size());
  EXPECT_EQ(view.look.texts[TextControl::Label_CRC],
            CrcDisplayForm(CalcCRC32(reinterpret_cast<const std::uint8_t*>(built.data()), 12)));
  EXPECT_EQ(view.status_text, "Intel HEX: 12 bytes from 0x08000000 to 0x0800000B, 4 of them filled with 0xFF");
  EXPECT_TRUE(view.boxes.empty());

  const std::string bad = test::HexData(0, {1, 2}) + test::HexRecord(0x00, 2, {3, 4}, 1) + test::kHexEnd;
  const fs::path bad_path = WriteFile("bad.hex", std::vector<std::uint8_t>(bad.begin(), bad.end()));
  Load(bad_path);
  ASSERT_EQ(view.boxes.size(), 1U);
  EXPECT_EQ(view.boxes.front().text, "Не удалось загрузить прошивку из файла\n" + bad_path.string() +
                                         "\n\nПричина: строка 2: контрольная сумма записи не сходится.");
  EXPECT_EQ(Fields().FirmwareName(), "app.hex");
  EXPECT_EQ(view.status_text, "Intel HEX: 12 bytes from 0x08000000 to 0x0800000B, 4 of them filled with 0xFF");

  Load(WriteFile("app.bin", {'1', '2', '3', '4', '5', '6', '7', '8', '9'}));
  EXPECT_EQ(view.look.texts[TextControl::Label_CRC], "$CBF43926");
  EXPECT_EQ(view.status_text, "");
}

TEST_F(Controller, CancelledDialogChangesNothing) {
  Load({});

  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(Fields().FirmwareName(), "0");
  EXPECT_EQ(view.look.texts[TextControl::Edit_FileName], "Выберите файл...");
}

// A file dropped on the window takes the open button's path: loaded, shown and made ready as a
// chosen one is, and refused as the button is while a run sends the image it announced.
TEST_F(Controller, FileGivenByItsPathLoadsAsFromTheDialogButNotDuringARun) {
  StartDevice();
  Prepare(TestImage(20000));
  const fs::path dropped = WriteFile("dropped.bin", {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
  bool dropped_during_run = false;
  view.user = [&] {
    if (view.look.switch_state == tssOn && !dropped_during_run) {
      dropped_during_run = true;
      controller.LoadFirmware(dropped);
    }
  };

  controller.Button_StartClick();

  ASSERT_TRUE(dropped_during_run);
  EXPECT_EQ(view.look.shapes, (std::array{Lime, Lime, Lime}));
  EXPECT_EQ(device->Log().announced_size, 20000U);
  EXPECT_EQ(Fields().FirmwareName(), "firmware.bin");
  EXPECT_EQ(Fields().FirmwareSize(), 20000U);
  EXPECT_TRUE(view.boxes.empty());

  view.user = nullptr;
  controller.LoadFirmware(dropped);

  EXPECT_EQ(view.look.texts[TextControl::Edit_FileName], "dropped.bin");
  EXPECT_EQ(view.look.texts[TextControl::Label_CRC], "$CBF43926");
  EXPECT_EQ(Fields().FirmwareSize(), 9U);
  EXPECT_TRUE(view.look.enabled[EnabledControl::Button_Start]);
}

TEST_F(Controller, DialogOpensInTheFolderOfTheLastFileLoaded) {
  fs::create_directories(folder_ / "release");
  fs::create_directories(folder_ / "nightly");
  const struct {
    const char* what;
    fs::path file;
    bool by_dialog;
    fs::path next_folder;
  } steps[] = {
      {"a loaded file", WriteFile("release/app.bin", {1, 2, 3}), true, folder_ / "release"},
      {"a file that fails to load", folder_ / "nightly/missing.bin", true, folder_ / "release"},
      {"a file given by its path", WriteFile("nightly/app.bin", {4, 5}), false, folder_ / "nightly"},
  };
  view.chosen_file.clear();
  controller.FileOpen1Execute();
  ASSERT_EQ(view.dialog_folders.size(), 1U);
  EXPECT_EQ(view.dialog_folders.back(), fs::path()) << "before any load, the toolkit's own choice";
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.by_dialog) {
      Load(step.file);
    } else {
      controller.LoadFirmware(step.file);
    }
    view.chosen_file.clear();
    controller.FileOpen1Execute();
    EXPECT_EQ(view.dialog_folders.back(), step.next_folder);
  }
}

TEST_F(Controller, DropDownThatFindsNothingTellsTheUserAndLeavesStartAsItWas) {
  StartDevice();
  Prepare(TestImage(100));
  device.reset();

  controller.ComboBox_PortChange();

  ASSERT_EQ(view.boxes.size(), 1U);
  EXPECT_EQ(view.boxes.front().caption, "Ошибка");
  EXPECT_EQ(view.boxes.front().text, "Устройтво не обнаружено");
  EXPECT_TRUE(view.port_items.empty());
  EXPECT_TRUE(view.port_text.empty());
  EXPECT_EQ(Fields().PortCount(), 0);
  EXPECT_TRUE(view.look.enabled[EnabledControl::Button_Start]);
}

TEST_F(Controller, ListShowsEachPortWithItsDescriptionAndStartOpensThePickedName) {
  testing::FakeSysfs machine;
  PtyPair acm;
  PtyPair uart;
  StartDevice();
  machine.Plug("ttyUSB0", device->PortName());
  machine.Plug("ttyACM0", acm.SlavePath());
  machine.Plug("ttyS0", uart.SlavePath());
  Load(WriteFile("firmware.bin", TestImage(3000)));

  controller.ComboBox_PortChange();

  const std::string adapter = machine.DevicePath("ttyUSB0") + " — " + testing::FakeSysfs::kAdapterDescription + ", " +
                              machine.StableName();
  ASSERT_EQ(view.port_items,
            (std::vector<std::string>{machine.DevicePath("ttyACM0") + " — " + testing::FakeSysfs::kAcmDescription,
                                      machine.DevicePath("ttyS0") + " — " + testing::FakeSysfs::kUartDescription,
                                      adapter, device->PortName() + " — simulated device"}));
  view.port_text = adapter;

  controller.Button_StartClick();

  EXPECT_TRUE(view.boxes.empty()) << view.boxes.front().text;
  EXPECT_EQ(view.look.shapes, (std::array{Lime, Lime, Lime}));
  EXPECT_EQ(device->Log().image, TestImage(3000));
}

TEST_F(Controller, NamesTypedByHandStillOpen) {
  testing::FakeSysfs machine;
  StartDevice();
  machine.Plug("ttyUSB0", device->PortName());
  Load(WriteFile("firmware.bin", TestImage(1000)));
  // The stable name, and the device's own name without the description the list adds.
  for (const std::string& typed : {machine.StableName(), device->PortName()}) {
    SCOPED_TRACE(typed);
    view.port_text = typed;
    view.boxes.clear();

    controller.Button_StartClick();

    EXPECT_TRUE(view.boxes.empty()) << view.boxes.front().text;
    EXPECT_EQ(view.look.shapes, (std::array{Lime, Lime, Lime}));
  }
}

TEST_F(Controller, TraceNamedInTheEnvironmentGetsEveryRunAppended) {
  StartDevice();
  Prepare(TestImage(1000));
  const fs::path trace = fs::temp_directory_path() / ("kerno-window-trace-" + std::to_string(::getpid()) + ".log");
  fs::remove(trace);
  ::setenv("KERNO_TRACE", trace.c_str(), 1);

  controller.Button_StartClick();
  controller.Button_StartClick();
  ::unsetenv("KERNO_TRACE");

  std::ifstream in(trace);
  std::vector<std::string> events;
  for (std::string line; std::getline(in, line);) {
    events.push_back(line.substr(line.find(' ') + 1, line.find(' ', line.find(' ') + 1) - line.find(' ') - 1));
  }
  fs::remove(trace);
  EXPECT_EQ(std::count(events.begin(), events.end(), "start"), 2);
  EXPECT_EQ(std::count(events.begin(), events.end(), "verdict"), 2);
  // The window's own timer writes the frames, and they are in the log too.
  EXPECT_GE(std::count(events.begin(), events.end(), "announce"), 2);
  EXPECT_EQ(events.back(), "verdict");
}

// The window's trace follows the uploader's rules: never over the firmware file or into the
// port; the upload goes ahead untraced.
TEST_F(Controller, TraceNamingTheFirmwareOrThePortIsNotWritten) {
  StartDevice();
  Prepare(TestImage(1000));
  for (const std::string& trace : {(folder_ / "firmware.bin").string(), device->PortName()}) {
    SCOPED_TRACE(trace);
    ::setenv("KERNO_TRACE", trace.c_str(), 1);
    controller.Button_StartClick();
    ::unsetenv("KERNO_TRACE");
    EXPECT_EQ(view.look.shapes, (std::array{Lime, Lime, Lime}));
  }
  std::ifstream in(folder_ / "firmware.bin", std::ios::binary);
  const std::vector<std::uint8_t> firmware{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(firmware, TestImage(1000));
  EXPECT_EQ(device->Log().uploads_completed, 2U);
}

// A port that a plain reader has open is not listed, and Start on it says which program has it.
TEST_F(Controller, PortReadByAnotherProgramIsNotListedAndStartNamesIt) {
  StartDevice();
  Prepare(TestImage(1000));
  const kerno::testing::ReaderProcess reader(device->PortName(), "/bin/cat");
  controller.ComboBox_PortChange();
  EXPECT_TRUE(view.port_items.empty());
  view.port_text = device->PortName();
  controller.Button_StartClick();
  ASSERT_FALSE(view.boxes.empty());
  EXPECT_NE(view.boxes.back().text.find("/bin/cat (pid " + std::to_string(reader.pid()) + ")"), std::string::npos)
      << view.boxes.back().text;
  EXPECT_EQ(device->Log().announce_frames, 0U);
}

TEST_F(Controller, SystemConsoleIsNeverOpened) {
  testing::FakeSysfs machine;
  StartDevice();
  machine.Plug("ttyS0", device->PortName());
  machine.SetActiveConsoles("tty0 ttyS0");
  Load(WriteFile("firmware.bin", TestImage(1000)));
  // Under its own name, and under the name of the pseudo-terminal behind it.
  for (const std::string& typed : {machine.DevicePath("ttyS0"), device->PortName()}) {
    SCOPED_TRACE(typed);
    view.port_text = typed;
    view.boxes.clear();

    controller.Button_StartClick();

    ASSERT_EQ(view.boxes.size(), 1U);
    EXPECT_EQ(view.boxes.front().text, "Ошибка порта (1)\nЭто системная консоль: она не используется для загрузки");
    EXPECT_EQ(Fields().PortError(), errOpen);
  }
  EXPECT_EQ(device->Log().announce_frames, 0U);
}

// Start is enabled once a port has been found and a file loaded, in either order; nothing
// disables it again.
TEST_F(Controller, StartIsEnabledOnceAPortAndAFileAreThere) {
  const struct {
    const char* steps;  // 'L' load, 'D' discovery that finds the device
    bool enabled;
  } cases[] = {{"L", false}, {"D", false}, {"LD", true}, {"DL", true}};
  StartDevice();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    view.look = {};
    KernoController fresh(view);
    view.Attach(fresh);
    fresh.FormCreate();
    for (const char* step = c.steps; *step != '\0'; ++step) {
      if (*step == 'L') {
        view.chosen_file = WriteFile("0", TestImage(10));
        fresh.FileOpen1Execute();
      } else {
        fresh.ComboBox_PortChange();
      }
    }
    EXPECT_EQ(view.look.enabled[EnabledControl::Button_Start], c.enabled);
  }
}

}  // namespace
}  // namespace kerno
