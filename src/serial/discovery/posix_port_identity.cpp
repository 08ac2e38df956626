#include "serial/discovery/posix_port_identity.hpp"

#include <filesystem>
#include <fstream>
#include <set>

namespace kerno::posix {
namespace {

namespace fs = std::filesystem;

// A tty's device sits a few levels below its USB device (port, interface, device); a bound keeps
// a strange tree from being walked to its root.
constexpr int kMaxLevelsToUsbDevice = 4;

std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string value;
  std::getline(in, value);
  const auto end = value.find_last_not_of(" \t\r");
  return end == std::string::npos ? std::string() : value.substr(0, end + 1);
}

// The USB device above a tty's device: the first folder upwards with a vendor and product id.
fs::path UsbDeviceAbove(const fs::path& device) {
  std::error_code ec;
  fs::path dir = fs::canonical(device, ec);
  for (int level = 0; !ec && level <= kMaxLevelsToUsbDevice && dir.has_relative_path(); ++level) {
    if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
      return dir;
    }
    dir = dir.parent_path();
  }
  return {};
}

// The by-id link that points at the tty; several would name the same port, the first will do.
std::string StableName(const std::string& by_id_dir, const std::string& tty_name) {
  std::set<fs::path> links;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(by_id_dir, ec)) {
    if (entry.is_symlink(ec) && fs::read_symlink(entry.path(), ec).filename() == tty_name) {
      links.insert(entry.path());
    }
  }
  return links.empty() ? std::string() : links.begin()->string();
}

}  // namespace

PortInfo DescribeTty(const SystemPaths& paths, const std::string& tty_name) {
  const fs::path entry = fs::path(paths.tty_class_dir) / tty_name;
  PortInfo port;
  std::error_code ec;
  port.driver = fs::read_symlink(entry / "device" / "driver", ec).filename().string();

  const fs::path usb = UsbDeviceAbove(entry / "device");
  if (usb.empty()) {
    // Ports of the serial core (UARTs on the board or a card) show their chip's type.
    const bool uart = fs::exists(entry / "type", ec);
    port.description = port.driver.empty() ? (uart ? "UART" : "") : port.driver + (uart ? " UART" : "");
    return port;
  }
  port.manufacturer = Attribute(usb / "manufacturer");
  port.product = Attribute(usb / "product");
  port.serial_number = Attribute(usb / "serial");
  port.vid = Attribute(usb / "idVendor");
  port.pid = Attribute(usb / "idProduct");
  port.stable_name = StableName(paths.by_id_dir, tty_name);
  // Only the FTDI driver shows its adapter's timer, beside the port.
  if (const std::string timer = Attribute(entry / "device" / "latency_timer");
      !timer.empty() && timer.find_first_not_of("0123456789") == std::string::npos) {
    port.latency_timer = timer;
  }
  port.description = IdentityDescription(port);
  return port;
}

}  // namespace kerno::posix
