#include "serial/channel/wire_queue.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "serial/discovery/posix_port_identity.hpp"
#include "serial/open/posix_tty.hpp"

namespace kerno {

bool QueuesAheadOfTheWire(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string path = posix::DevicePath(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || posix::IsPseudoTerminalSlave(info.st_rdev)) {
    return false;
  }
  // A stable name under by-id links to the tty, whose name the kernel describes.
  std::error_code ec;
  const fs::path device = fs::canonical(path, ec);
  if (ec) {
    return false;
  }
  const std::string driver = posix::DescribeTty(posix::SystemPathsFromEnvironment(), device.filename()).driver;
  return !driver.empty() && driver != "cdc_acm";
}

}  // namespace kerno
