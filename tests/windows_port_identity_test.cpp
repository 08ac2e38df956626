// The reading of what Windows keeps about COM ports, on strings as real machines give them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/discovery/port_identity_match.hpp"
#include "serial/discovery/windows_port_identity.hpp"

namespace kerno {
namespace {

// Each case gives DescribeWindowsPort the strings Windows keeps for one port and checks all five
// fields it fills. The expected descriptions join the manufacturer, the friendly name without its
// "(COMn)" part, any serial, and the ids in lowercase hex. For example,
// "USB\\VID_2E8A&PID_000A..." gives "USB 2e8a:000a". For the ACPI port, only "Communications Port"
// is expected.
TEST(WindowsPortIdentity, DescriptionsFromTheDeviceInstallersStrings) {
  // `what` labels the case in failure output; an empty expected string means that field must come
  // back empty.
  const struct {
    const char* what;
    WindowsPortStrings strings;
    const char* name;
    const char* description;
    const char* vid;
    const char* pid;
    const char* serial;
  } cases[] = {
      {"FTDI adapter: ids in the hardware id, serial number only in the driver's own instance id",
       {"USB Serial Port (COM3)", "FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDI",
        "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "COM3"},
       "COM3",
       "FTDI USB Serial Port, USB 0403:6001",
       "0403",
       "6001",
       ""},
      {"CDC ACM board with a serial number",
       {"USB Serial Device (COM7)", "USB\\VID_2E8A&PID_000A&REV_0100&MI_00", "Microsoft",
        "USB\\VID_2E8A&PID_000A\\E6614103E7", "COM7"},
       "COM7",
       "Microsoft USB Serial Device, serial E6614103E7, USB 2e8a:000a",
       "2e8a",
       "000a",
       "E6614103E7"},
      {"CH340 without a serial number: Windows makes up an instance id with '&'",
       {"USB-SERIAL CH340 (COM12)", "USB\\VID_1A86&PID_7523&REV_0264", "wch.cn",
        "USB\\VID_1A86&PID_7523\\5&2A3B4C5D&0&2", "COM12"},
       "COM12",
       "wch.cn USB-SERIAL CH340, USB 1a86:7523",
       "1a86",
       "7523",
       ""},
      {"UART on the board, generic driver",
       {"Communications Port (COM1)", "ACPI\\PNP0501", "(Standard port types)", "ACPI\\PNP0501\\1", "COM1"},
       "COM1",
       "Communications Port",
       "",
       "",
       ""},
      {"no PortName value: the name comes from the friendly name",
       {"Prolific USB-to-Serial Comm Port (COM4)", "USB\\VID_067B&PID_2303&REV_0300", "Prolific", "", ""},
       "COM4",
       "Prolific USB-to-Serial Comm Port, USB 067b:2303",
       "067b",
       "2303",
       ""},
      {"nothing known", {"", "", "", "", ""}, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the case label to every failing EXPECT in this pass, so a failure names
    // the machine it came from.
    SCOPED_TRACE(c.what);
    const PortInfo port = DescribeWindowsPort(c.strings);
    EXPECT_EQ(port.name, c.name);
    EXPECT_EQ(port.description, c.description);
    EXPECT_EQ(port.vid, c.vid);
    EXPECT_EQ(port.pid, c.pid);
    EXPECT_EQ(port.serial_number, c.serial);
  }
}

// The same spellings pick a port on Windows, from what its device installer keeps.
TEST(WindowsPortIdentity, IdentitySpellingsMatchWhatTheInstallersStringsTell) {
  // Five ports as one machine lists them. COM7 and COM9 share vid and pid and differ only in the
  // serial held in their instance ids, so a spelling without a serial must return both.
  const WindowsPortStrings machine[] = {
      {"USB Serial Port (COM3)", "FTDIBUS\\COMPORT&VID_0403&PID_6001", "FTDI",
       "FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", "COM3"},
      {"USB Serial Device (COM7)", "USB\\VID_2E8A&PID_000A&REV_0100&MI_00", "Microsoft",
       "USB\\VID_2E8A&PID_000A\\E6614103E7", "COM7"},
      {"USB Serial Device (COM9)", "USB\\VID_2E8A&PID_000A&REV_0100&MI_00", "Microsoft",
       "USB\\VID_2E8A&PID_000A\\E66141040B", "COM9"},
      {"USB-SERIAL CH340 (COM12)", "USB\\VID_1A86&PID_7523&REV_0264", "wch.cn",
       "USB\\VID_1A86&PID_7523\\5&2A3B4C5D&0&2", "COM12"},
      {"Communications Port (COM1)", "ACPI\\PNP0501", "(Standard port types)", "ACPI\\PNP0501\\1", "COM1"},
  };
  // The ports are described once and shared by every case; expected matches are listed in this
  // same machine order.
  std::vector<PortInfo> ports;
  for (const auto& strings : machine) {
    ports.push_back(DescribeWindowsPort(strings));
  }
  // The expected list holds the names of the matching ports, and stays empty where no port should
  // match.
  const struct {
    const char* spelling;
    std::vector<std::string> matches;
  } cases[] = {
      {"usb:0403:6001", {"COM3"}},
      {"usb:2e8a:000a", {"COM7", "COM9"}},
      // Windows may keep a serial number in capitals whatever its maker wrote.
      {"usb:2e8a:000a:e6614103e7", {"COM7"}},
      {"usb-serial:E66141040B", {"COM9"}},
      {"usb:1A86:7523", {"COM12"}},
      // Windows makes up an instance id for a device without a serial number: no serial to match.
      {"usb-serial:5&2A3B4C5D&0&2", {}},
      // The maker's driver keeps the serial number in an id of its own, with the port's letter.
      {"usb-serial:A50285BI", {}},
      {"usb:0403:6015", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spelling);
    std::string why;
    // ASSERT_TRUE returns from the whole test on a spelling that fails to parse, printing `why` as
    // the reason.
    const auto identity = ParsePortIdentity(c.spelling, why);
    ASSERT_TRUE(identity.has_value()) << why;
    std::vector<std::string> names;
    for (const auto& port : PortsWithIdentity(*identity, ports)) {
      names.push_back(port.name);
    }
    // Comparing whole vectors checks both which ports match and their order. The cases also expect
    // hex ids and serials to match regardless of letter case, as with "1A86" and "e6614103e7".
    EXPECT_EQ(names, c.matches);
  }
}

// The expectations ask for the last parenthesised COM followed by digits: "(rev 2)" is passed over
// for "(COM15)". LPT ports, a non-digit suffix and an unclosed "(COM" all give an empty name.
TEST(WindowsPortIdentity, ComNameIsTheLastParenthesisedComPort) {
  EXPECT_EQ(ComNameFromFriendlyName("USB Serial Port (COM3)"), "COM3");
  EXPECT_EQ(ComNameFromFriendlyName("Adapter (rev 2) (COM15)"), "COM15");
  EXPECT_EQ(ComNameFromFriendlyName("Printer Port (LPT1)"), "");
  EXPECT_EQ(ComNameFromFriendlyName("Odd (COMx)"), "");
  EXPECT_EQ(ComNameFromFriendlyName("(COM"), "");
}

}  // namespace
}  // namespace kerno
