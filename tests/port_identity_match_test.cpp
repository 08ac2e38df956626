// Ports picked by the USB adapter behind them: the spellings, and what they match on a machine
// of the test's own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_sysfs.hpp"
#include "serial/discovery/port_identity_match.hpp"

namespace kerno {
namespace {

std::vector<std::string> Names(const std::vector<PortInfo>& ports) {
  std::vector<std::string> names;
  for (const auto& port : ports) {
    names.push_back(port.name);
  }
  return names;
}

TEST(PortIdentitySpelling, WellFormedSpellingsAndWhatTheyAskFor) {
  const struct {
    const char* spelling;
    const char* vid;
    const char* pid;
    const char* serial;
  } cases[] = {
      {"usb:0403:6001", "0403", "6001", ""},
      {"USB:2E8A:000a", "2e8a", "000a", ""},
      {"usb:0403:6001:A50285BI", "0403", "6001", "A50285BI"},
      // A serial number is whatever its maker burnt in, colons too.
      {"usb:0403:6001:AB:CD", "0403", "6001", "AB:CD"},
      {"usb-serial:E6614103E7", "", "", "E6614103E7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    std::string why;
    EXPECT_TRUE(IsIdentitySpelling(c.spelling));
    const auto identity = ParsePortIdentity(c.spelling, why);
    ASSERT_TRUE(identity.has_value()) << why;
    EXPECT_EQ(identity->vid, c.vid);
    EXPECT_EQ(identity->pid, c.pid);
    EXPECT_EQ(identity->serial_number, c.serial);
  }
}

TEST(PortIdentitySpelling, MalformedSpellingsAreRefusedWithAReason) {
  for (const char* spelling : {"usb:", "usb:0403", "usb:0403:", "usb:403:6001", "usb:0403:60011", "usb:04g3:6001",
                               "usb:0403:6001:", "usb-serial:"}) {
    SCOPED_TRACE(spelling);
    std::string why;
    EXPECT_TRUE(IsIdentitySpelling(spelling));
    EXPECT_FALSE(ParsePortIdentity(spelling, why).has_value());
    EXPECT_NE(why.find(spelling), std::string::npos) << why;
  }
  // Names of ports are no identities, even those that mention USB.
  for (const char* name : {"/dev/ttyUSB0", "ttyUSB0", "COM3", "usb0403"}) {
    EXPECT_FALSE(IsIdentitySpelling(name)) << name;
  }
}

// Two adapters of one make, a board of its own USB device and a UART, as the kernel shows them.
TEST(PortIdentityMatch, EachSpellingPicksItsAdaptersOnTheMachine) {
  testing::FakeSysfs machine;
  machine.AddTwinAdapter("ttyUSB1", "B7700QXY");
  const std::string usb0 = machine.DevicePath("ttyUSB0");
  const std::string usb1 = machine.DevicePath("ttyUSB1");
  const std::string acm0 = machine.DevicePath("ttyACM0");
  const struct {
    const char* spelling;
    std::vector<std::string> matches;
  } cases[] = {
      {"usb:0403:6001", {usb0, usb1}},    {"usb:0403:6001:A50285BI", {usb0}},
      {"usb:0403:6001:b7700qxy", {usb1}}, {"usb-serial:B7700QXY", {usb1}},
      {"usb:2E8A:000A", {acm0}},          {"usb-serial:E6614103E7", {acm0}},
      {"usb:2e8a:000a:A50285BI", {}},     {"usb:0403:6015", {}},
      {"usb-serial:A50285B", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    std::string why;
    const auto identity = ParsePortIdentity(c.spelling, why);
    ASSERT_TRUE(identity.has_value()) << why;
    EXPECT_EQ(Names(PresentPortsWithIdentity(*identity)), c.matches);
  }
}

}  // namespace
}  // namespace kerno
