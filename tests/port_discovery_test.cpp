/*
 * Tests port discovery: listing serial terminals from a sysfs tty class folder, listing simulated
 * ports registered in a folder named by KERNO_SIM_DIR, and describing each kind of port on a fake
 * machine. DiscoveryTest points KERNO_SIM_DIR at a fresh private folder before each test, so
 * DiscoverPorts sees only the ports the test registered. A SimulatedPortRegistration lists its
 * port for as long as the object lives, and the next discovery drops the port once the object is
 * gone. Other tests cover how consoles are recognised by device number and the limits on which
 * registry entries are trusted and how many ports are probed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "fake_sysfs.hpp"
#include "other_program.hpp"
#include "pty_pair.hpp"
#include "serial/discovery/port_discovery.hpp"
#include "serial/discovery/posix_port_candidates.hpp"
#include "serial/open/posix_system_console.hpp"
#include "serial/channel/serial_channel.hpp"
#include "serial/discovery/simulated_port_registry.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;

class TemporaryDir {
 public:
  // The name carries the process id so that parallel test processes never share a folder, and
  // remove_all first clears anything left by an earlier run with the same id. Mode owner_all
  // (0700) keeps the folder closed to other users; a registry open to others is ignored, as
  // RegistryOpenToOthersIsIgnored shows.
  explicit TemporaryDir(const std::string& tag)
      : path_(fs::temp_directory_path() / ("kerno-" + tag + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::permissions(path_, fs::perms::owner_all);
  }
  ~TemporaryDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Makes one entry of a fake tty class folder. The "device" subfolder marks a terminal backed by
// hardware, and `type`, when given, is written to the entry's type file.
void AddTty(const fs::path& class_dir, const std::string& name, bool device, const char* type = nullptr) {
  fs::create_directories(class_dir / name);
  if (device) {
    fs::create_directories(class_dir / name / "device");
  }
  if (type != nullptr) {
    std::ofstream(class_dir / name / "type") << type << "\n";
  }
}

TEST(SerialTtyNames, RealDevicesInNaturalOrderWithoutTheConsole) {
  TemporaryDir sysfs("sysfs");
  const auto& dir = sysfs.path();
  AddTty(dir, "console", false);
  std::ofstream(dir / "console" / "active") << "tty0 ttyS0\n";
  AddTty(dir, "tty1", false);
  AddTty(dir, "ttyS0", true, "4");
  AddTty(dir, "ttyS1", true, "0");
  AddTty(dir, "ttyS2", true, "4");
  AddTty(dir, "ttyUSB10", true);
  AddTty(dir, "ttyUSB2", true);
  AddTty(dir, "ttyACM0", true);

  // The order is natural: ttyUSB2 comes before ttyUSB10 although "10" sorts before "2" as text.
  // The console and tty1 have no device folder, ttyS1 has type 0, and ttyS0 is named among the
  // active consoles, so none of those four is listed.
  EXPECT_EQ(posix::SerialTtyNames(dir.string()), (std::vector<std::string>{"ttyACM0", "ttyS2", "ttyUSB2", "ttyUSB10"}));
}

std::vector<std::string> Names(const std::vector<PortInfo>& ports) {
  std::vector<std::string> names;
  for (const auto& port : ports) {
    names.push_back(port.name);
  }
  return names;
}

class DiscoveryTest : public ::testing::Test {
 protected:
  // registry_ is built before SetUp runs, and the final 1 overwrites any KERNO_SIM_DIR already in
  // the environment.
  void SetUp() override { ::setenv("KERNO_SIM_DIR", (registry_.path() / "ports").c_str(), 1); }

  TemporaryDir registry_{"registry"};
};

TEST_F(DiscoveryTest, SimulatedPortsAreListedWhileTheyRun) {
  PtyPair first;
  PtyPair second;
  auto first_listing = std::make_unique<SimulatedPortRegistration>(first.SlavePath());
  SimulatedPortRegistration second_listing(second.SlavePath());
  ASSERT_TRUE(first_listing->registered());

  auto expected = std::vector<std::string>{first.SlavePath(), second.SlavePath()};
  // Length first, then text: the natural order discovery is expected to give, so /dev/pts/9 comes
  // before /dev/pts/10.
  std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  EXPECT_EQ(Names(DiscoverPorts()), expected);
  EXPECT_EQ(Names(DiscoverPorts()), expected) << "a second discovery lists each port once";

  // Destroying the registration takes its entry away, so only the second port remains.
  first_listing.reset();
  EXPECT_EQ(Names(DiscoverPorts()), std::vector<std::string>{second.SlavePath()});
}

TEST_F(DiscoveryTest, PortHeldByAnotherProgramIsNotListedAndProbeLeavesNoTrace) {
  PtyPair held;
  PtyPair free;
  SimulatedPortRegistration held_listing(held.SlavePath());
  SimulatedPortRegistration free_listing(free.SlavePath());
  testing::OtherProgram holder;
  ASSERT_TRUE(holder.Takes(held.SlavePath()));

  // The held port fails discovery's probe and is left out; only the free one is listed.
  EXPECT_EQ(Names(DiscoverPorts()), std::vector<std::string>{free.SlavePath()});
  // The probe released the free port again: it opens exclusively at once.
  EXPECT_TRUE(testing::PortIsFree(free.SlavePath()));
}

TEST_F(DiscoveryTest, EachKindOfPortIsDescribedAndSimulatorsFollow) {
  testing::FakeSysfs machine;
  PtyPair adapter;
  PtyPair acm;
  PtyPair uart;
  PtyPair simulated;
  machine.Plug("ttyUSB0", adapter.SlavePath());
  machine.Plug("ttyACM0", acm.SlavePath());
  machine.Plug("ttyS0", uart.SlavePath());
  SimulatedPortRegistration listing(simulated.SlavePath());

  const std::vector<PortInfo> ports = DiscoverPorts();

  // The kernel's ports come first in name order, and the simulated port follows them.
  ASSERT_EQ(Names(ports), (std::vector<std::string>{machine.DevicePath("ttyACM0"), machine.DevicePath("ttyS0"),
                                                    machine.DevicePath("ttyUSB0"), simulated.SlavePath()}));
  const PortInfo& acm_port = ports[0];
  EXPECT_EQ(acm_port.description, testing::FakeSysfs::kAcmDescription);
  EXPECT_EQ(acm_port.driver, "cdc_acm");
  EXPECT_TRUE(acm_port.stable_name.empty());

  const PortInfo& uart_port = ports[1];
  EXPECT_EQ(uart_port.description, testing::FakeSysfs::kUartDescription);
  EXPECT_TRUE(uart_port.vid.empty());
  EXPECT_TRUE(uart_port.manufacturer.empty());

  const PortInfo& adapter_port = ports[2];
  EXPECT_EQ(adapter_port.description,
            std::string(testing::FakeSysfs::kAdapterDescription) + ", " + machine.StableName());
  EXPECT_EQ(adapter_port.driver, "ftdi_sio");
  EXPECT_EQ(adapter_port.manufacturer, "FTDI");
  EXPECT_EQ(adapter_port.product, "FT232R USB UART");
  EXPECT_EQ(adapter_port.serial_number, "A50285BI");
  EXPECT_EQ(adapter_port.vid, "0403");
  EXPECT_EQ(adapter_port.pid, "6001");
  EXPECT_EQ(adapter_port.stable_name, machine.StableName());
  // Only the USB-serial adapter reports a latency timer; the ACM device reports none.
  EXPECT_EQ(adapter_port.latency_timer, "16");
  EXPECT_TRUE(acm_port.latency_timer.empty());

  EXPECT_EQ(ports[3].description, "simulated device");
  EXPECT_EQ(PortDisplayText(ports[3]), simulated.SlavePath() + " \xE2\x80\x94 simulated device");
}

TEST_F(DiscoveryTest, UnpluggedPortsAndTheActiveConsoleAreNotListed) {
  testing::FakeSysfs machine;
  PtyPair adapter;
  PtyPair uart;
  machine.Plug("ttyUSB0", adapter.SlavePath());
  machine.Plug("ttyS0", uart.SlavePath());
  machine.SetActiveConsoles("tty0 ttyS0");

  // ttyACM0 has no device file: the adapter was pulled out after the kernel listed it.
  EXPECT_EQ(Names(DiscoverPorts()), std::vector<std::string>{machine.DevicePath("ttyUSB0")});
}

TEST(SystemConsole, FixedConsolesAndTheActiveOnesAreRecognisedByDeviceNumber) {
  testing::FakeSysfs machine;
  PtyPair uart;
  PtyPair other;
  machine.Plug("ttyS0", uart.SlavePath());
  machine.SetActiveConsoles("tty0 ttyS0");
  const auto paths = posix::SystemPathsFromEnvironment();
  struct stat uart_info {};
  struct stat other_info {};
  ASSERT_EQ(::stat(uart.SlavePath().c_str(), &uart_info), 0);
  ASSERT_EQ(::stat(other.SlavePath().c_str(), &other_info), 0);

  // The numbers follow Linux's fixed assignments: major 5 holds /dev/tty, /dev/console and
  // /dev/ptmx, and major 4 holds the virtual consoles (minors 0 to 63) followed by ttyS0 at 64.
  // The last two cases check that a terminal counts as a console by its own device number,
  // whatever its name.
  const struct {
    const char* what;
    dev_t device;
    bool console;
  } cases[] = {
      {"/dev/tty, the controlling terminal", makedev(5, 0), false},
      {"/dev/console", makedev(5, 1), true},
      {"/dev/ptmx", makedev(5, 2), false},
      {"/dev/tty0", makedev(4, 0), true},
      {"/dev/tty63", makedev(4, 63), true},
      {"/dev/ttyS0 when it is no console", makedev(4, 64), false},
      {"the active console under another name", uart_info.st_rdev, true},
      {"another terminal", other_info.st_rdev, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(posix::IsSystemConsole(c.device, paths), c.console) << c.what;
  }
}

TEST_F(DiscoveryTest, EntryOfAVanishedSimulatorIsDropped) {
  PtyPair pty;
  const auto dir = fs::path(SimulatedPortDirectory());
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  // No process has this id: the kernel's pid limit is far below it.
  fs::create_symlink(pty.SlavePath(), dir / "2147483600-9");
  // The pid in the entry's name belongs to no process, so discovery treats the simulator as gone:
  // it lists nothing and deletes the symlink.
  EXPECT_TRUE(DiscoverPorts().empty());
  EXPECT_FALSE(fs::is_symlink(dir / "2147483600-9"));
}

TEST_F(DiscoveryTest, RegistryOpenToOthersIsIgnored) {
  PtyPair pty;
  SimulatedPortRegistration listing(pty.SlavePath());
  // Even with a live registration, a registry that every user may write to is ignored as a whole.
  fs::permissions(SimulatedPortDirectory(), fs::perms::all);
  EXPECT_TRUE(DiscoverPorts().empty());
}

TEST_F(DiscoveryTest, AtMostTwentyFivePortsAreProbed) {
  std::vector<std::unique_ptr<PtyPair>> ptys;
  std::vector<std::unique_ptr<SimulatedPortRegistration>> listings;
  // Two more ports than the limit, so a result of exactly kMaxPortProbes shows the cap at work.
  // The unique_ptrs keep each pseudo-terminal and its registration alive until the test ends.
  for (int i = 0; i < kMaxPortProbes + 2; ++i) {
    ptys.push_back(std::make_unique<PtyPair>());
    listings.push_back(std::make_unique<SimulatedPortRegistration>(ptys.back()->SlavePath()));
  }
  EXPECT_EQ(DiscoverPorts().size(), static_cast<std::size_t>(kMaxPortProbes));
}

}  // namespace
}  // namespace kerno
