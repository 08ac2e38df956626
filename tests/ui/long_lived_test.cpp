// A window that stays open for many uploads holds no more descriptors at the end than after its
// first one. The soak script runs this with KERNO_WINDOW_PRESSES=200; the normal suite presses a
// few times.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "message_box_watcher.hpp"
#include "tools/simulated_device.hpp"
#include "ui/qt/port_combo_box.hpp"
#include "window_fixture.hpp"

namespace kerno {
namespace {

using UiLongLived = WindowTest;

long OpenDescriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<long>(std::distance(begin(entries), end(entries)));
}

int Presses() {
  const char* text = std::getenv("KERNO_WINDOW_PRESSES");
  return text != nullptr ? std::max(2, std::atoi(text)) : 4;
}

TEST_F(UiLongLived, DescriptorsStayFlatOverManyStartPresses) {
  sim::SimulatedDevice device;
  device.Start(/*register_port=*/true);
  LoadFile(WriteFile(QStringLiteral("firmware.bin"), TestImage(300)));
  DropDown();
  ASSERT_EQ(form->ComboBox_Port->count(), 1);
  form->ComboBox_Port->setCurrentIndex(0);
  MessageBoxWatcher boxes;

  // The first run opens whatever a run needs once; from then on nothing may pile up.
  form->Button_Start->click();
  const long after_first = OpenDescriptors();
  const int presses = Presses();
  for (int press = 1; press < presses; ++press) {
    form->Button_Start->click();
  }
  EXPECT_LE(OpenDescriptors(), after_first) << "after " << presses << " presses";
  EXPECT_TRUE(boxes.Seen().empty());
  EXPECT_EQ(device.Log().uploads_completed, static_cast<std::uint32_t>(presses));
}

}  // namespace
}  // namespace kerno
