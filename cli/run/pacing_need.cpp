#include "cli/run/pacing_need.hpp"

#ifdef _WIN32

namespace kerno::cli {

// A COM port's driver is not looked up here: every port that --pace names is paced.
bool PacingHelps(const std::string& /*port*/) { return true; }

}  // namespace kerno::cli

#else

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "serial/posix_port_identity.hpp"
#include "serial/posix_tty.hpp"

namespace kerno::cli {

bool PacingHelps(const std::string& port) {
  namespace fs = std::filesystem;
  const std::string path = posix::DevicePath(port);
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

}  // namespace kerno::cli

#endif
