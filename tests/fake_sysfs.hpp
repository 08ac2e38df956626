#pragma once

// A machine of the test's own, as the kernel would show it: a tty class folder with a USB serial
// adapter (ttyUSB0), a USB ACM device (ttyACM0) and a UART on the board (ttyS0); a device folder
// whose entries link to pseudo-terminals of the test's choosing; and the stable by-id names.
// While the object lives, discovery and every port open look at this machine.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace kerno::testing {

class FakeSysfs {
 public:
  static constexpr const char* kAdapterStableName = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  static constexpr const char* kAdapterDescription =
      "FTDI FT232R USB UART, serial A50285BI, USB 0403:6001, latency timer 16 ms";
  static constexpr const char* kAcmDescription = "Raspberry Pi Pico, serial E6614103E7, USB 2e8a:000a";
  static constexpr const char* kUartDescription = "serial8250 UART";

  FakeSysfs() : root_(std::filesystem::temp_directory_path() / ("kerno-sysfs-" + std::to_string(::getpid()))) {
    namespace fs = std::filesystem;
    fs::remove_all(root_);
    const fs::path usb = root_ / "devices/pci0000:00/0000:00:14.0/usb1";
    const fs::path drivers = root_ / "bus/drivers";

    // An FTDI adapter: USB device 1-2, interface 1-2:1.0, its usb-serial port ttyUSB0.
    UsbDevice(usb / "1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI");
    Tty("ttyUSB0", usb / "1-2/1-2:1.0/ttyUSB0", drivers / "ftdi_sio");
    std::ofstream(usb / "1-2/1-2:1.0/ttyUSB0/latency_timer") << "16\n";
    // A board that is its own USB device: the ACM driver binds the interface itself.
    UsbDevice(usb / "1-3", "2e8a", "000a", "Raspberry Pi", "Pico", "E6614103E7");
    Tty("ttyACM0", usb / "1-3/1-3:1.0", drivers / "cdc_acm");
    // The board's UART, and an empty legacy slot that is never listed.
    Tty("ttyS0", root_ / "devices/platform/serial8250", drivers / "serial8250");
    std::ofstream(root_ / "class/tty/ttyS0/type") << "4\n";
    Tty("ttyS1", root_ / "devices/platform/serial8250", drivers / "serial8250");
    std::ofstream(root_ / "class/tty/ttyS1/type") << "0\n";
    // The console is a virtual terminal unless a test says otherwise.
    fs::create_directories(root_ / "class/tty/console");
    SetActiveConsoles("tty0");

    fs::create_directories(root_ / "dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", root_ / "dev/serial/by-id" / kAdapterStableName);

    Point("KERNO_TTY_CLASS_DIR", root_ / "class/tty");
    Point("KERNO_DEV_DIR", root_ / "dev");
    Point("KERNO_SERIAL_BY_ID_DIR", root_ / "dev/serial/by-id");
  }

  ~FakeSysfs() {
    for (const auto& [variable, value] : saved_) {
      if (value) {
        ::setenv(variable.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(variable.c_str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;

  // The device file of tty `name` becomes a link to `target` (a pseudo-terminal): the name that
  // discovery lists and Start opens.
  std::string Plug(const std::string& name, const std::string& target) {
    const auto path = root_ / "dev" / name;
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    return path.string();
  }

  std::string DevicePath(const std::string& name) const { return (root_ / "dev" / name).string(); }
  std::string StableName() const { return (root_ / "dev/serial/by-id" / kAdapterStableName).string(); }

  // One of the USB adapter's strings ("manufacturer", "product", "serial") as its maker burnt it.
  void SetAdapterString(const std::string& file, const std::string& value) {
    std::ofstream(root_ / "devices/pci0000:00/0000:00:14.0/usb1/1-2" / file) << value << "\n";
  }

  // A second adapter of the same make as ttyUSB0 (FTDI 0403:6001) with its own serial number,
  // on tty `name`.
  void AddTwinAdapter(const std::string& name, const std::string& serial) {
    const auto usb = root_ / "devices/pci0000:00/0000:00:14.0/usb1";
    UsbDevice(usb / "1-4", "0403", "6001", "FTDI", "FT232R USB UART", serial.c_str());
    Tty(name, usb / "1-4/1-4:1.0" / name, root_ / "bus/drivers/ftdi_sio");
  }

  // The adapter on ttyUSB0 unplugged and plugged in again, now as tty `name`: its device file
  // gone, and its tty listed under the new name.
  void ReplugAdapterAs(const std::string& name) {
    namespace fs = std::filesystem;
    fs::remove(root_ / "dev/ttyUSB0");
    fs::rename(root_ / "class/tty/ttyUSB0", root_ / "class/tty" / name);
  }

  // What the kernel lists in console/active, e.g. "tty0 ttyS0".
  void SetActiveConsoles(const std::string& names) {
    std::ofstream(root_ / "class/tty/console/active") << names << "\n";
  }

 private:
  void UsbDevice(const std::filesystem::path& dir, const char* vid, const char* pid, const char* maker,
                 const char* product, const char* serial) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "idVendor") << vid << "\n";
    std::ofstream(dir / "idProduct") << pid << "\n";
    std::ofstream(dir / "manufacturer") << maker << "\n";
    std::ofstream(dir / "product") << product << "\n";
    std::ofstream(dir / "serial") << serial << "\n";
  }

  void Tty(const std::string& name, const std::filesystem::path& device, const std::filesystem::path& driver) {
    namespace fs = std::filesystem;
    fs::create_directories(device);
    fs::create_directories(driver);
    if (!fs::exists(device / "driver")) {
      fs::create_symlink(driver, device / "driver");
    }
    fs::create_directories(root_ / "class/tty" / name);
    fs::create_symlink(device, root_ / "class/tty" / name / "device");
  }

  void Point(const std::string& variable, const std::filesystem::path& path) {
    const char* old = ::getenv(variable.c_str());
    saved_[variable] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
    ::setenv(variable.c_str(), path.c_str(), 1);
  }

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kerno::testing
