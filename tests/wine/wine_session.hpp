#pragma once

// One wine prefix for the whole test program: created when the program starts, served by one
// persistent wineserver so every Windows program starts in a fraction of a second, and torn
// down with every process it started when the program ends. The programs draw on a virtual X
// display of the session's own, never on the user's screen.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kerno::wine_test {

struct RunResult {
  int exit_code = -1;  // 128 + signal when it did not exit by itself
  std::string out;     // stdout and stderr with the console's CR LF turned into LF
  std::string err;
};

class WineSession : public ::testing::Environment {
 public:
  static WineSession& Instance();

  void SetUp() override;
  void TearDown() override;

  // Where the Windows programs run and where tests put their files: a relative name given to a
  // program names a file here.
  const std::filesystem::path& WorkDir() const { return work_dir_; }

  // The highest port number that a Windows program can name.
  static constexpr int kLastPort = 256;

  // Makes COMn of the prefix the given device (a pseudo-terminal's slave); UnlinkPort makes it a
  // port that cannot be opened again.
  void LinkPort(int number, const std::string& device_path);
  void UnlinkPort(int number);

  // Starts `program` (a Windows .exe) with `arguments`; its output goes to files named after
  // `tag`. Finish waits for it and kills it by pid once `limit` has passed.
  pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& tag);
  RunResult Finish(pid_t pid, const std::string& tag, std::chrono::seconds limit = std::chrono::seconds(60));
  RunResult Run(const std::string& program, const std::vector<std::string>& arguments, const std::string& tag,
                std::chrono::seconds limit = std::chrono::seconds(60));

  // True when the prefix holds no port link but the ones the tests made; checked before any
  // program probes ports, so that none can reach a real serial device.
  bool OnlyTestPortsLinked(std::string& why) const;

 private:
  std::vector<std::string> Environment() const;
  pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
              const std::filesystem::path& err) const;
  void StartDisplay();
  void StartServer();
  void RemovePortLinks();
  void ParkPort(int number);
  void EndEveryChild();

  std::filesystem::path work_dir_;
  std::filesystem::path prefix_;
  std::filesystem::path server_dir_;
  pid_t server_pid_ = -1;
  std::string display_;
  std::set<int> linked_ports_;
};

}  // namespace kerno::wine_test
