// Which ports --pace paces: those whose own buffers let the host get far ahead of the wire.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_sysfs.hpp"
#include "cli/run/pacing_need.hpp"
#include "pty_pair.hpp"

namespace kerno {
namespace {

TEST(PacingHelps, UartsAndUsbSerialBridgesOnlyNotAcmDevicesOrPseudoTerminals) {
  testing::FakeSysfs machine;
  // Device files of their own: the fake machine's terminals exist only as names.
  for (const char* name : {"ttyUSB0", "ttyACM0", "ttyS0"}) {
    std::ofstream(machine.DevicePath(name)) << "";
  }
  testing::PtyPair pty;
  const struct {
    std::string port;
    bool paced;
  } cases[] = {
      {machine.DevicePath("ttyUSB0"), true},  // an FTDI bridge
      {machine.StableName(), true},           // the same, by its stable name
      {machine.DevicePath("ttyS0"), true},    // a UART on the board
      {machine.DevicePath("ttyACM0"), false}, {pty.SlavePath(), false},
      {machine.DevicePath("ttyUSB9"), false},  // no such port
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::PacingHelps(c.port), c.paced) << c.port;
  }
}

}  // namespace
}  // namespace kerno
