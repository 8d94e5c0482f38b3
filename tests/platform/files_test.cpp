/*
 * Checks the file helpers on a case-sensitive filesystem. ResolvePath maps Windows-style names
 * (backslashes, any letter case, a leading ".\\") onto existing entries. FileExists counts only
 * files. WriteFileAtomically and StagedFile put a file in place through a staged copy, and
 * RemoveStagedLeftovers clears the copies a killed process left behind. ReadFileBytes refuses
 * files above a size limit. Each test runs in its own temporary working folder.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "support/temp_folder.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

TEST(ResolvePath, FindsExistingEntriesIgnoringAsciiCase) {
  TempWorkingFolder folder;
  WriteFile("patch_mn.id", "x");
  WriteFile("Data/Sub/File.txt", "y");
  struct Case {
    const char* asked;
    // Once a component matches nothing, the rest is kept as asked. A leading "./" is dropped, but
    // ".." is left unresolved.
    const char* expected;
  } cases[] = {
      {"patch_mn.ID", "patch_mn.id"},
      {".\\PATCH_MN.id", "patch_mn.id"},
      {"data/sub/file.TXT", "Data/Sub/File.txt"},
      {"DATA\\SUB\\new.txt", "Data/Sub/new.txt"},              // created under the existing folders
      {"data/missing/Deeper.TXT", "Data/missing/Deeper.TXT"},  // kept as written after a miss
      {"./Data/../patch_mn.id", "Data/../patch_mn.id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(ResolvePath(std::string_view(c.asked)), std::filesystem::path(c.expected));
  }
}

TEST(ResolvePath, PrefersTheExactSpellingAndThenByteOrder) {
  TempWorkingFolder folder;
  WriteFile("config.ini", "lower");
  WriteFile("Config.ini", "upper");
  // An exact spelling wins. Otherwise the case-insensitive match first in byte order is taken: "C"
  // (0x43) sorts before "c" (0x63).
  EXPECT_EQ(ResolvePath(std::string_view("config.ini")), "config.ini");
  EXPECT_EQ(ResolvePath(std::string_view("CONFIG.INI")), "Config.ini");
}

TEST(Files, FileExistsIgnoresCaseAndDirectories) {
  TempWorkingFolder folder;
  WriteFile("__NoUpdate_Patcher__.ini", "");
  std::filesystem::create_directory("PatcherConfig.ini");
  EXPECT_TRUE(FileExists(L"__noupdate_patcher__.ini"));
  // A folder with the asked name is not counted as a file.
  EXPECT_FALSE(FileExists(L"PatcherConfig.ini"));
  EXPECT_FALSE(FileExists(L"absent.ini"));
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  TempWorkingFolder folder;
  WriteFile("patch.id", "old content that is longer");
  ASSERT_TRUE(WriteFileAtomically("patch.id", "new"));
  EXPECT_EQ(ReadFile("patch.id"), "new");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(".")) ++entries;
  // A single entry shows the staged copy was renamed over patch.id rather than left beside it.
  EXPECT_EQ(entries, 1);
  EXPECT_FALSE(WriteFileAtomically("no-such-folder/patch.id", "x"));
}

// A process killed between staging a file and renaming it into place leaves the staged file;
// the next start removes such files of the names it stages, and nothing else.
TEST(Files, StagedFilesOfAKilledProcessAreRemoved) {
  TempWorkingFolder folder;
  // Staging happens in a child process so that it can end without any cleanup.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto staged = StagedFile::Write("patch.id", "1.0.2", /*flush=*/false);
    std::_Exit(staged ? 0 : 1);  // no destructor runs, as with a kill
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // Each of these differs from a leftover's shape, which is a dot, an asked name, a dot and six
  // letters or digits. They have a three-letter or dashed suffix, a name not asked for, or text
  // before the first dot, and so must survive.
  const char* kept[] = {"patch.id", ".patch.id.abc", ".patch.id.abc-ef", ".other.ini.abcdef",
                        "x.patch.id.abcdef"};
  for (const char* name : kept) WriteFile(name, "x");
  // This one is removed although its letter case differs from "patcher.id".
  WriteFile(".PATCHER.ID.Zz09aB", "x");

  // Afterwards only the kept names remain; the child's leftover and the upper-case one are both
  // gone.
  RemoveStagedLeftovers(".", {"patch.id", "patcher.id"});
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    left.insert(e.path().filename().string());
  }
  EXPECT_EQ(left, std::set<std::string>(std::begin(kept), std::end(kept)));
}

TEST(Files, ReadFileBytesRefusesOversizedFiles) {
  TempWorkingFolder folder;
  WriteFile("f", "12345");
  // The limit is inclusive: five bytes pass a limit of 5. One byte over gives no value, just as a
  // missing file does.
  EXPECT_EQ(ReadFileBytes("f", 5).value_or("?"), "12345");
  EXPECT_FALSE(ReadFileBytes("f", 4).has_value());
  EXPECT_FALSE(ReadFileBytes("missing", 100).has_value());
}

}  // namespace
}  // namespace platform
