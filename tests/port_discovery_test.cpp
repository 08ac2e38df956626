#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "other_program.hpp"
#include "pty_pair.hpp"
#include "serial/port_discovery.hpp"
#include "serial/posix_port_candidates.hpp"
#include "serial/serial_channel.hpp"
#include "serial/simulated_port_registry.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;

class TemporaryDir {
 public:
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

void AddTty(const fs::path& class_dir, const std::string& name, bool device, const char* type = nullptr) {
  fs::create_directories(class_dir / name);
  if (device) {
    fs::create_directories(class_dir / name / "device");
  }
  if (type != nullptr) {
    std::ofstream(class_dir / name / "type") << type << "\n";
  }
}

TEST(SerialDeviceCandidates, RealDevicesInNaturalOrderWithoutTheConsole) {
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

  EXPECT_EQ(posix::SerialDeviceCandidates(dir.string()),
            (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS2", "/dev/ttyUSB2", "/dev/ttyUSB10"}));
}

class DiscoveryTest : public ::testing::Test {
 protected:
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
  std::sort(expected.begin(), expected.end(),
            [](const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; });
  EXPECT_EQ(DiscoverPorts(), expected);
  EXPECT_EQ(DiscoverPorts(), expected) << "a second discovery lists each port once";

  first_listing.reset();
  EXPECT_EQ(DiscoverPorts(), std::vector<std::string>{second.SlavePath()});
}

TEST_F(DiscoveryTest, PortHeldByAnotherProgramIsNotListedAndProbeLeavesNoTrace) {
  PtyPair held;
  PtyPair free;
  SimulatedPortRegistration held_listing(held.SlavePath());
  SimulatedPortRegistration free_listing(free.SlavePath());
  testing::OtherProgram holder;
  ASSERT_TRUE(holder.Takes(held.SlavePath()));

  EXPECT_EQ(DiscoverPorts(), std::vector<std::string>{free.SlavePath()});
  // The probe released the free port again: it opens exclusively at once.
  EXPECT_TRUE(testing::PortIsFree(free.SlavePath()));
}

TEST_F(DiscoveryTest, EntryOfAVanishedSimulatorIsDropped) {
  PtyPair pty;
  const auto dir = fs::path(SimulatedPortDirectory());
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_all);
  // No process has this id: the kernel's pid limit is far below it.
  fs::create_symlink(pty.SlavePath(), dir / "2147483600-9");
  EXPECT_TRUE(DiscoverPorts().empty());
  EXPECT_FALSE(fs::is_symlink(dir / "2147483600-9"));
}

TEST_F(DiscoveryTest, RegistryOpenToOthersIsIgnored) {
  PtyPair pty;
  SimulatedPortRegistration listing(pty.SlavePath());
  fs::permissions(SimulatedPortDirectory(), fs::perms::all);
  EXPECT_TRUE(DiscoverPorts().empty());
}

TEST_F(DiscoveryTest, AtMostTwentyFivePortsAreProbed) {
  std::vector<std::unique_ptr<PtyPair>> ptys;
  std::vector<std::unique_ptr<SimulatedPortRegistration>> listings;
  for (int i = 0; i < kMaxPortProbes + 2; ++i) {
    ptys.push_back(std::make_unique<PtyPair>());
    listings.push_back(std::make_unique<SimulatedPortRegistration>(ptys.back()->SlavePath()));
  }
  EXPECT_EQ(DiscoverPorts().size(), static_cast<std::size_t>(kMaxPortProbes));
}

}  // namespace
}  // namespace kerno
