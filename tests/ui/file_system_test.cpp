/*
 * Checks how CFileSystem chooses where resources come from and how it reads them. The sources are
 * a linked archive passed to Init, a zip appended behind an executable image, and the loose res
 * folder. Each test works in a TempWorkingFolder and writes executables built with MakeElf, with
 * or without an archive appended. It then calls Init with an executable path and linked-archive
 * bytes before calling LoadFile, Open or Contains. The last tests use the running program's own
 * embedded archive and its section in the file, and the GetInstance singleton, which Release
 * resets to an uninitialised instance.
 */
#include "ui/file_system.h"

#include <gtest/gtest.h>

#include "platform/executable_image.h"
#include "platform/process.h"
#include "publish/archive_writer.h"
#include "support/elf_fixture.h"
#include "support/temp_folder.h"
#include "ui/embedded_resource.h"

using publish::BuildZipArchive;

namespace {

using testing_support::ElfShape;
using testing_support::MakeElf;
using testing_support::ReadFile;
using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

// One image shape shared by every executable these tests write; archives or junk are appended
// after its bytes.
const ElfShape kImage{.segments = {{0, 200}}, .sectionTableOffset = 256, .sectionCount = 2};

// What stands at "res" in the working folder before a case runs: a folder holding who.txt,
// nothing, or a plain file.
enum class Res { kFolder, kNone, kFile };

void PlaceRes(Res res) {
  // Clears whatever the previous case left, so a folder from one case cannot satisfy the next.
  std::filesystem::remove_all("res");
  if (res == Res::kFolder) WriteFile("res/who.txt", "folder");
  if (res == Res::kFile) WriteFile("res", "not a folder");
}

TEST(CFileSystem, TakesTheLinkedArchiveThenTheAttachedOneThenTheResFolder) {
  TempWorkingFolder folder;
  const std::string linked = BuildZipArchive({{"who.txt", "linked"}});
  WriteFile("with-data", MakeElf(kImage) + BuildZipArchive({{"who.txt", "attached"}}));
  WriteFile("with-junk", MakeElf(kImage) + "junk behind the image");
  WriteFile("plain", MakeElf(kImage));
  WriteFile("script", "#!/bin/sh\n");
  struct Case {
    const char* name;
    const char* executable;
    std::string linked;
    Res res;
    bool initialised;
    std::optional<std::string> who;  // what "WHO.TXT" reads
  } cases[] = {
      {"linked wins over attached and folder", "with-data", linked, Res::kFolder, true, "linked"},
      {"attached wins over folder", "with-data", "", Res::kFolder, true, "attached"},
      {"a damaged linked archive counts as none", "with-data", linked.substr(0, 30), Res::kFolder,
       true, "attached"},
      {"junk behind the image counts as none", "with-junk", "", Res::kFolder, true, "folder"},
      {"nothing attached: folder", "plain", "", Res::kFolder, true, "folder"},
      {"not an executable image: folder", "script", "", Res::kFolder, true, "folder"},
      {"missing executable: folder", "missing", "", Res::kFolder, true, "folder"},
      {"no source at all", "plain", "", Res::kNone, false, std::nullopt},
      {"res is a file", "plain", "", Res::kFile, false, std::nullopt},
      {"linked archive needs no folder", "plain", linked, Res::kNone, true, "linked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceRes(c.res);
    CFileSystem fs;
    // Init's result and initialised() must agree; on failure the case stops before any read.
    EXPECT_EQ(fs.Init(c.executable, c.linked), c.initialised);
    EXPECT_EQ(fs.initialised(), c.initialised);
    if (!c.initialised) continue;
    // Pack mode is on for either archive source and off only when the loose folder served the
    // file, which the expected text "folder" marks; who is set whenever initialised is true, so
    // the dereference is safe there.
    EXPECT_EQ(fs.packMode(), *c.who != "folder");
    // The member is stored as "who.txt", so this upper-case lookup passes only if names match
    // without regard to case.
    EXPECT_EQ(fs.LoadFile("WHO.TXT"), c.who);
  }
}

// An executable with resources linked in ignores what is attached behind it, and says so: a skin
// or release keys attached there would otherwise be dropped without a word.
TEST(CFileSystem, DataAttachedBehindALinkedArchiveIsIgnoredAndReported) {
  TempWorkingFolder folder;
  const std::string linked = BuildZipArchive({{"who.txt", "linked"}});
  WriteFile("with-data", MakeElf(kImage) + BuildZipArchive({{"release.pub", "attached"}}));
  WriteFile("plain", MakeElf(kImage));
  struct Case {
    const char* executable;
    std::string linked;
    bool ignores;
  } cases[] = {{"with-data", linked, true}, {"plain", linked, false}, {"with-data", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + (c.linked.empty() ? "" : " with a linked archive"));
    CFileSystem fs;
    // Of the three cases, only a linked archive combined with attached data should set
    // ignoresAttachedData; the attached member is reachable only when no linked archive is given.
    ASSERT_TRUE(fs.Init(c.executable, c.linked));
    EXPECT_EQ(fs.ignoresAttachedData(), c.ignores);
    EXPECT_EQ(fs.Contains("release.pub"), !c.ignores && c.linked.empty());
  }
}

// The publisher reads a patcher's linked archive from its file: the section holds exactly the
// bytes the program sees.
TEST(CFileSystem, TheLinkedArchiveIsASectionOfItsOwnInTheFile) {
  const auto self = platform::ExecutablePath();
  const auto embedded = EmbeddedResourceArchive();
  // The third argument is a size cap; 1 << 30 is far above the section's size, so only the
  // section's presence decides the first call.
  const auto section = platform::ExecutableSection(self, kEmbeddedResourceSection, 1 << 30);
  ASSERT_TRUE(section);
  EXPECT_TRUE(std::equal(section->begin(), section->end(), embedded.begin(), embedded.end()));
  // A cap one byte below the section's size refuses it, so the cap is an inclusive maximum.
  EXPECT_FALSE(platform::ExecutableSection(self, kEmbeddedResourceSection, section->size() - 1));
  EXPECT_FALSE(platform::ExecutableSection(self, ".no-such-section", 1 << 30));
}

// The loose folder is the game folder's, found and read there wherever the program was started
// and wherever the working directory goes afterwards.
TEST(CFileSystem, TheLooseFolderIsTheGameFoldersWhereverTheProgramStarted) {
  TempWorkingFolder folder;
  WriteFile("game/res/who.txt", "game folder");
  WriteFile("res/who.txt", "start folder");
  WriteFile("plain", MakeElf(kImage));
  CFileSystem fs;
  // The third argument names the game folder; the res folder is resolved there, not against the
  // working directory at the time of the call.
  ASSERT_TRUE(fs.Init("plain", {}, folder.path() / "game"));
  std::filesystem::current_path(folder.path() / "game");
  EXPECT_EQ(fs.LoadFile("WHO.TXT"), "game folder");
  // Moving back to the start folder, whose res/who.txt says "start folder", must not change which
  // file is read.
  std::filesystem::current_path(folder.path());
  EXPECT_EQ(fs.LoadFile("WHO.TXT"), "game folder");
  // A game folder with no res under it fails Init, because there is then no source at all.
  EXPECT_FALSE(fs.Init("plain", {}, folder.path() / "elsewhere"));
}

TEST(CFileSystem, LoadFileLeavesTheBufferAloneForMissingMembers) {
  TempWorkingFolder folder;
  WriteFile("res/bg_sea.png", "png bytes");
  WriteFile("secret.txt", "outside");
  const std::string shortMember = [] {
    std::string zip = BuildZipArchive({{"short.bin", "hello", 8}});
    // "PK\1\2" is the signature of the zip central directory entry.
    const std::size_t central = zip.find("PK\1\2");
    // Byte 22 of the local header and byte 24 of the central directory entry are the low bytes of
    // the unpacked size; setting both keeps the two records in agreement, so only the data length
    // is wrong.
    zip[22] = zip[central + 24] = 100;  // claims 100 bytes, holds 5
    return zip;
  }();
  for (const std::string& linked : {std::string(), shortMember}) {
    SCOPED_TRACE(linked.empty() ? "folder" : "archive");
    CFileSystem fs;
    // The executable does not exist, so the empty linked string selects the res folder and
    // shortMember selects the archive.
    ASSERT_TRUE(fs.Init("missing", linked));
    std::vector<char> buffer{'k', 'e', 'e', 'p'};
    EXPECT_FALSE(fs.LoadFile("absent.png", buffer));
    // A name that climbs out of the res folder is refused like a missing one, even though
    // secret.txt exists one level up.
    EXPECT_FALSE(fs.LoadFile("../secret.txt", buffer));
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "keep");
    if (linked.empty()) {
      std::uint64_t length = 0;
      ASSERT_NE(fs.Open("bg_sea.png", length), nullptr);
      // Open reports the file's length, 9 for "png bytes".
      EXPECT_EQ(length, 9u);
      EXPECT_TRUE(fs.LoadFile("bg_sea.png", buffer));
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "png bytes");
    } else {
      EXPECT_FALSE(fs.LoadFile("short.bin", buffer));
      // A member that exists but cannot be read in full clears the buffer, unlike the missing
      // names above, which left "keep" in it.
      EXPECT_TRUE(buffer.empty());
    }
  }
}

TEST(CFileSystem, TheBuiltArchiveIsLinkedInAndFoundFirst) {
  TempWorkingFolder folder;
  WriteFile("res/lang_message.ini", "loose");
  WriteFile("patcher", MakeElf(kImage) + BuildZipArchive({{"lang_message.ini", "attached"}}));
  ASSERT_FALSE(EmbeddedResourceArchive().empty());
  CFileSystem fs;
  // EmbeddedResourceArchive returns the archive linked into this test program; it must win over
  // both the attached archive and the loose folder.
  ASSERT_TRUE(fs.Init("patcher", EmbeddedResourceArchive()));
  EXPECT_TRUE(fs.packMode());
  int members = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANTIS_SOURCE_DIR "/src/res")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    EXPECT_EQ(fs.LoadFile(name), ReadFile(entry.path()));
    ++members;
  }
  // Guards against the loop passing vacuously over an empty or missing source directory.
  EXPECT_GE(members, 3);
}

TEST(CFileSystem, TheInstanceOfTheRunningProgramServesItsLinkedArchive) {
  TempWorkingFolder folder;  // no res folder here
  // Init with no arguments uses the running program and its linked archive; the temporary folder
  // has no res, so success shows the archive was used.
  ASSERT_TRUE(CFileSystem::GetInstance().Init());
  EXPECT_TRUE(CFileSystem::GetInstance().packMode());
  EXPECT_TRUE(CFileSystem::GetInstance().LoadFile("Lang_Message.INI").has_value());
  // After Release, GetInstance hands back an uninitialised instance, and a second Release on that
  // instance must also return normally.
  CFileSystem::Release();
  EXPECT_FALSE(CFileSystem::GetInstance().initialised());
  CFileSystem::Release();
}

TEST(CFileSystemDeathTest, AnInstanceLeftAtTheEndOfTheProcessEndsCleanly) {
  // A fresh process, so that the instance is made before anything else of the archive layer.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits through std::exit without calling Release, so the singleton is destroyed with
  // the process's statics; exit code 0 requires both a clean shutdown and pack mode.
  EXPECT_EXIT(
      {
        CFileSystem::GetInstance().Init("missing", EmbeddedResourceArchive());
        std::exit(CFileSystem::GetInstance().packMode() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
