#pragma once

// Another user of this machine, as a test run as root becomes one to see what anyone else sees:
// nobody, in no group. What that user runs or reads must lie where nobody may reach it, never in
// the build folder: a clone in root's home, in a private home or in a temporary folder of mode
// 0700 is closed to every other user.

#include <grp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kerno::testing {

// Debian's nobody and nogroup.
constexpr uid_t kNobody = 65534;

// In a forked child: leaves root for nobody for good. False, with errno set, when it could not.
inline bool BecomeNobody() { return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

// A folder of its own that every user may enter, removed with what it holds when this object
// goes. Always under /tmp: $TMPDIR may be as closed to others as the build folder.
class FolderForOthers {
 public:
  FolderForOthers() {
    std::string name = "/tmp/kerno-for-others-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr || ::chmod(name.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot make a folder for other users under /tmp: " + std::string(std::strerror(errno)));
    }
    path_ = name;
  }
  ~FolderForOthers() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  FolderForOthers(const FolderForOthers&) = delete;
  FolderForOthers& operator=(const FolderForOthers&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A copy of `file` in this folder that everyone may read, and run when `file` is a program.
  std::string Copy(const std::filesystem::path& file) const {
    namespace fs = std::filesystem;
    const fs::path copy = path_ / file.filename();
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    const bool program = (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
    fs::permissions(copy, program ? fs::perms(0755) : fs::perms(0644));
    return copy.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kerno::testing
