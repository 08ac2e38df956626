/*
 * Tests the firmware image side: the CRC-32 routine against fixed check values and its
 * "$"-prefixed display form, the reduction of a path to its bare file name, and LoadFirmwareFile.
 * That loader returns either a FirmwareImage (name, bytes, crc) or a LoadError with a kind and a
 * message. The loader tests each work in a private temporary folder created in SetUp and removed
 * in TearDown. The permission test forks so that a run as root can drop to nobody without changing
 * the test process itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "image/crc32.hpp"
#include "image/firmware_image.hpp"
#include "other_user.hpp"

namespace kerno {
namespace {

namespace fs = std::filesystem;

// Feeds a string's bytes to CalcCRC32; the size is narrowed to 32 bits, which the short test texts
// never exceed.
std::uint32_t Crc(const std::string& text) {
  return CalcCRC32(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

TEST(Crc32, MatchesTheStandardCheckValues) {
  EXPECT_EQ(Crc("123456789"), 0xCBF43926U);
  // The empty input gives 0, which the empty-file loader test below relies on as well.
  EXPECT_EQ(Crc(""), 0U);
  EXPECT_EQ(Crc("The quick brown fox jumps over the lazy dog"), 0x414FA339U);
  const std::uint8_t zeros[32] = {};
  EXPECT_EQ(CalcCRC32(zeros, sizeof zeros), 0x190A55ADU);
}

TEST(Crc32, DisplayFormIsDollarAndEightUpperCaseDigits) {
  EXPECT_EQ(CrcDisplayForm(0xCBF43926U), "$CBF43926");
  EXPECT_EQ(CrcDisplayForm(0x000ABCDEU), "$000ABCDE");
  EXPECT_EQ(CrcDisplayForm(0), "$00000000");
}

TEST(BareFileName, KeepsThePartAfterTheLastDelimiter) {
  EXPECT_EQ(BareFileName("/home/bench/fw/app.bin"), "app.bin");
  EXPECT_EQ(BareFileName("C:\\fw\\app.bin"), "app.bin");
  // A drive prefix without a backslash also counts as a delimiter, and a name with no delimiter at
  // all, such as "0", comes back whole.
  EXPECT_EQ(BareFileName("C:app.bin"), "app.bin");
  EXPECT_EQ(BareFileName("0"), "0");
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("kerno-image-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  fs::path dir_;
};

TEST_F(LoaderTest, ReadsTheWholeFileAsRawBytes) {
  // The explicit length keeps the leading NUL in the string. The bytes include control characters,
  // CR LF and 0x1A, which the loader must return unchanged rather than treat as text.
  const std::string content("\x00\x11\x13\xFF\r\n\x1A tail", 11);
  const auto loaded = LoadFirmwareFile(Write("app.bin", content));
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(loaded));
  const auto& image = std::get<FirmwareImage>(loaded);
  EXPECT_EQ(image.name, "app.bin");
  EXPECT_EQ(std::string(image.bytes->begin(), image.bytes->end()), content);
  EXPECT_EQ(image.crc, Crc(content));
}

TEST_F(LoaderTest, EmptyFileGivesAnEmptyImageWithCrcZero) {
  const auto loaded = LoadFirmwareFile(Write("empty.bin", ""));
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(loaded));
  EXPECT_EQ(std::get<FirmwareImage>(loaded).size(), 0U);
  EXPECT_EQ(std::get<FirmwareImage>(loaded).crc, 0U);
}

TEST_F(LoaderTest, ImageJustBelowTheAnnounceLimitLoads) {
  // resize_file grows the empty file to kMaxImageSize - 1 bytes of zeros. A file one byte larger
  // is refused as TooLarge in the test below, so kMaxImageSize itself is the first size that
  // fails.
  const auto path = Write("largest.bin", "");
  fs::resize_file(path, kMaxImageSize - 1);
  const auto loaded = LoadFirmwareFile(path);
  ASSERT_TRUE(std::holds_alternative<FirmwareImage>(loaded));
  EXPECT_EQ(std::get<FirmwareImage>(loaded).size(), kMaxImageSize - 1);
}

TEST_F(LoaderTest, FilesThatCannotBeImagesAreClearErrors) {
  const auto too_large = Write("huge.bin", "");
  fs::resize_file(too_large, kMaxImageSize);
  const auto fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    LoadFailure kind;
    const char* words;
  };
  // Each message must name the path it is about and contain the case's words. The folder and the
  // FIFO both fail as NotAFile, and only their words tell them apart.
  const Case cases[] = {
      {(dir_ / "missing.bin").string(), LoadFailure::NotFound, "no such file"},
      {dir_.string(), LoadFailure::NotAFile, "folder"},
      {fifo, LoadFailure::NotAFile, "not a regular file"},
      {too_large, LoadFailure::TooLarge, "16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto loaded = LoadFirmwareFile(c.path);
    ASSERT_TRUE(std::holds_alternative<LoadError>(loaded));
    const auto& error = std::get<LoadError>(loaded);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_NE(error.message.find(c.path), std::string::npos) << error.message;
    EXPECT_NE(error.message.find(c.words), std::string::npos) << error.message;
  }
}

TEST_F(LoaderTest, UnreadableFileIsRefused) {
  // Root reads every file: the load runs in a child that, as root, becomes nobody first. The file
  // lies in a folder that everyone may enter, beside one that everyone may read: its own mode is
  // what keeps it out, not a closed folder on the way.
  const testing::FolderForOthers folder;
  const auto locked = folder.path() / "locked.bin";
  const auto readable = folder.path() / "open.bin";
  std::ofstream(locked, std::ios::binary) << "secret";
  std::ofstream(readable, std::ios::binary) << "public";
  fs::permissions(locked, fs::perms::none);
  fs::permissions(readable, fs::perms(0644));
  enum : int { kRefused, kNotRefused, kCannotBecomeNobody, kReadableRefused };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A run that is not root skips the switch, since a mode-none file already shuts its owner out.
    if (::geteuid() == 0 && !testing::BecomeNobody()) {
      ::_exit(kCannotBecomeNobody);
    }
    // The child exits with a code of its own if even this file fails, so the parent cannot mistake
    // a broken setup for the refusal under test.
    if (!std::holds_alternative<FirmwareImage>(LoadFirmwareFile(readable.string()))) {
      ::_exit(kReadableRefused);
    }
    const auto loaded = LoadFirmwareFile(locked.string());
    const bool refused = std::holds_alternative<LoadError>(loaded) &&
                         std::get<LoadError>(loaded).kind == LoadFailure::NotPermitted;
    ::_exit(refused ? kRefused : kNotRefused);
  }
  int status = 0;
  // The child reports only through its exit code. Each setup failure has its own code, so the
  // assertions below say which step went wrong.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), kCannotBecomeNobody) << "could not become nobody";
  ASSERT_NE(WEXITSTATUS(status), kReadableRefused) << "nobody could not load a file that everyone may read";
  EXPECT_EQ(WEXITSTATUS(status), kRefused) << "the unreadable file was not refused as not permitted";
}

}  // namespace
}  // namespace kerno
