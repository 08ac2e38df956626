// Whole runs against a scripted line on a clock that the script steps: the fuzz target's seeds,
// each with the outcome it stands for, and every input that once broke a rule of the run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <vector>

#include "fuzz/scripted_upload.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Violations(const fuzz::ScriptedUpload& upload) {
  std::string text;
  for (const auto& violation : upload.violations) {
    text += violation + "; ";
  }
  return text;
}

TEST(ScriptedUpload, EveryStoredScriptKeepsTheRules) {
  int replayed = 0;
  for (const char* folder : {"corpus", "findings"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(KERNO_FUZZ_DIR) / folder)) {
      if (entry.path().filename() == ".gitkeep") {
        continue;
      }
      SCOPED_TRACE(entry.path().string());
      const fuzz::ScriptedUpload upload = fuzz::RunScriptedUpload(Slurp(entry.path()));
      EXPECT_TRUE(upload.violations.empty()) << Violations(upload);
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

struct Seed {
  const char* name;
  FailedCheck failed;
  LinkStatus status;
  std::uint32_t sent;
};

std::ostream& operator<<(std::ostream& out, const Seed& s) { return out << s.name; }

class ScriptedSeed : public ::testing::TestWithParam<Seed> {};

TEST_P(ScriptedSeed, EndsAsItsScriptSays) {
  const Seed& s = GetParam();
  const fuzz::ScriptedUpload upload = fuzz::RunScriptedUpload(Slurp(fs::path(KERNO_FUZZ_DIR) / "corpus" / s.name));
  EXPECT_EQ(upload.verdict.failed, s.failed);
  EXPECT_EQ(upload.status, s.status) << LinkStatusName(upload.status);
  EXPECT_EQ(upload.verdict.sent, s.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, ScriptedSeed,
    ::testing::Values(Seed{"pass-1", FailedCheck::None, errNone, 1}, Seed{"pass-65", FailedCheck::None, errNone, 65},
                      Seed{"pass-100", FailedCheck::None, errNone, 100},
                      Seed{"pass-xon-only-handshake", FailedCheck::None, errNone, 130},
                      Seed{"surplus-before-report", FailedCheck::None, errNone, 64},
                      Seed{"wrong-length", FailedCheck::Length, errNone, 100},
                      Seed{"empty-image", FailedCheck::Pause, errNone, 0},
                      // Nearly ten seconds of silence twice over, once before the closing XON bytes and once
                      // before the report: the device still counts as alive.
                      Seed{"slow-device-within-the-bound", FailedCheck::None, errNone, 100},
                      Seed{"silent-after-image", FailedCheck::Length, errNoData, 100},
                      Seed{"announce-then-silence", FailedCheck::Pause, errStatus, 0},
                      Seed{"stop-in-handshake", FailedCheck::Pause, errClosing, 0},
                      // Five bytes of the second chunk went out before the write failed.
                      Seed{"partial-write", FailedCheck::Length, errWrite, 69},
                      // The stop comes after the second chunk and is seen at the next pump, two chunks on.
                      Seed{"stop-while-streaming", FailedCheck::Length, errClosing, 256}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace kerno
