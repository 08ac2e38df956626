#include "pacing_need.hpp"

#ifdef _WIN32

namespace kerno::cli {

// A COM port's driver is not looked up here: every port that --pace names is paced.
bool PacingHelps(const std::string& /*port*/) { return true; }

}  // namespace kerno::cli

#else

#include <filesystem>
#include <system_error>

#include "serial/posix_port_identity.hpp"

namespace kerno::cli {

bool PacingHelps(const std::string& port) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path device = fs::canonical(port.empty() || port.front() == '/' ? port : "/dev/" + port, ec);
  if (ec || device.parent_path() == "/dev/pts") {
    return false;
  }
  const std::string driver = posix::DescribeTty(posix::SystemPathsFromEnvironment(), device.filename()).driver;
  return !driver.empty() && driver != "cdc_acm";
}

}  // namespace kerno::cli

#endif
