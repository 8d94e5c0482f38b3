#include "patch/unpack_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/patch_process.h"
#include "platform/text_codec.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileMember;
using testing_support::FolderMember;
using testing_support::ForgedCrcMember;
using testing_support::ReadFile;
using testing_support::SameBytes;
using testing_support::StoredMember;
using testing_support::WriteFile;
using testing_support::ZipMember;

constexpr const char* kArchive = "1-00000001.ftp";

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(engine());
  return bytes;
}

std::string TextBytes(size_t n) {
  std::string text;
  while (text.size() < n) text += "line " + std::to_string(text.size()) + " of a game data file\n";
  text.resize(n);
  return text;
}

// Every entry under `folder`, relative, sorted; folders end with "/".
std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsExecutable(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// The game folder is a sub-folder of the test's temporary folder, so that a name climbing out of
// it would land somewhere the test can see.
class UnpackArchiveTest : public testing::Test {
 protected:
  UnpackArchiveTest() {
    fs::create_directory(root_.path() / "game");
    fs::current_path(root_.path() / "game");
  }

  bool Unpack(const std::vector<ZipMember>& members) {
    testing_support::WriteZip(kArchive, members);
    return UnpackArchive(app_, kArchive, fs::file_size(kArchive), buffer_.size(), resourceFlag_) ==
           UnpackResult::kDone;
  }

  // Everything in the game folder but the archive, and nothing beside the game folder.
  std::vector<std::string> GameTree() const {
    EXPECT_EQ(Tree(root_.path()).front(), "game/") << "something was written beside the game";
    EXPECT_EQ(Tree(root_.path()).size(), Tree(game()).size() + 1);
    auto tree = Tree(game());
    std::erase(tree, kArchive);
    return tree;
  }

  fs::path game() const { return root_.path() / "game"; }

  testing_support::TempWorkingFolder root_;
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
  std::vector<char> buffer_ = std::vector<char>(4096);  // small, so that members take many pieces
  bool resourceFlag_ = false;
};

TEST_F(UnpackArchiveTest, WritesEveryMemberWithItsFolders) {
  const std::string map = TextBytes(100'000);
  const std::string stored = RandomBytes(9'000, 1);
  ASSERT_TRUE(Unpack({
      FileMember("readme.txt", "hello"),
      FileMember("Data/Maps/level1.map", map),
      FolderMember("Data/Empty/"),
      StoredMember("Data/stored.bin", stored),
      FileMember("Data/blank.txt", ""),
      FileMember("Data\\win\\file.txt", "backslashes separate"),
      FileMember("caf\xE9.txt", "named in Windows-1252"),
      FolderMember("./"),
      FileMember("./patch.txt", "dot folder"),
      FileMember("sound/50%.ogg", "ogg"),
  }));

  EXPECT_EQ(GameTree(),
            (std::vector<std::string>{"Data/", "Data/Empty/", "Data/Maps/", "Data/Maps/level1.map",
                                      "Data/blank.txt", "Data/stored.bin", "Data/win/",
                                      "Data/win/file.txt", "caf\xC3\xA9.txt", "patch.txt",
                                      "readme.txt", "sound/", "sound/50%.ogg"}));
  EXPECT_EQ(ReadFile("readme.txt"), "hello");
  EXPECT_TRUE(SameBytes(ReadFile("Data/Maps/level1.map"), map));
  EXPECT_TRUE(SameBytes(ReadFile("Data/stored.bin"), stored));
  EXPECT_EQ(ReadFile("Data/win/file.txt"), "backslashes separate");
  EXPECT_EQ(ReadFile("caf\xC3\xA9.txt"), "named in Windows-1252");
  EXPECT_EQ(ReadFile("sound/50%.ogg"), "ogg");
  EXPECT_EQ(ReadFile("patch.txt"), "dot folder");
  EXPECT_FALSE(resourceFlag_);
  EXPECT_EQ(app_.stepFraction, 1.0f);

  ASSERT_TRUE(Unpack({FileMember("sound/50%.ogg", "ogg")}));
  // The member's "%" must show as written, not become a conversion of the status pattern.
  EXPECT_EQ(app_.statusFormat(), L"%s sound/50%%.ogg");
  EXPECT_EQ(app_.statusMessageId(), 12);
}

TEST_F(UnpackArchiveTest, ANameMetTwiceKeepsItsLastMember) {
  ASSERT_TRUE(Unpack({FileMember("data/x.txt", "first"), FileMember("Data/X.txt", "second"),
                      FileMember("data/x.txt", "third and last")}));
  EXPECT_EQ(GameTree(), (std::vector<std::string>{"data/", "data/x.txt"}));
  EXPECT_EQ(ReadFile("data/x.txt"), "third and last");
}

// Many members in an archive several times the size of the reader's windows, with the member
// data and the central directory far apart; the product's 1 MiB buffer.
TEST_F(UnpackArchiveTest, ALargeArchiveComesOutByteForByte) {
  std::vector<ZipMember> members;
  for (unsigned i = 0; i < 80; ++i) {
    const std::string name = "Data/Set" + std::to_string(i % 7) + "/file" + std::to_string(i);
    const size_t size = 3'000 + size_t{i} * 523;
    members.push_back(i % 3 == 0   ? StoredMember(name, RandomBytes(size, i))
                      : i % 3 == 1 ? FileMember(name, RandomBytes(size, i))
                                   : FileMember(name, TextBytes(size)));
  }
  members.push_back(FileMember("Data/big.txt", TextBytes(2'500'000)));
  buffer_.resize(size_t{1024} * 1024);
  ASSERT_TRUE(Unpack(members));
  ASSERT_GT(fs::file_size(kArchive), 1'000'000u);
  for (const ZipMember& m : members) {
    SCOPED_TRACE(m.name);
    EXPECT_TRUE(SameBytes(ReadFile(m.name), m.data));
  }
  EXPECT_EQ(app_.stepFraction, 1.0f);
}

TEST_F(UnpackArchiveTest, MembersUnderAResourceFolderSetTheFlagAndNothingClearsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> members;
    bool flagAfter;
  } cases[] = {
      {"plain folders", {"Data/Maps/a.map", "readme.txt", "res.txt"}, false},
      {"textures", {"Data/a.map", "Data/Textures/stone.dds"}, true},
      {"then a plain archive", {"Data/b.map"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipMember> members;
    for (const auto& name : c.members) members.push_back(FileMember(name, name));
    EXPECT_TRUE(Unpack(members));
    EXPECT_EQ(resourceFlag_, c.flagAfter);
  }
}

TEST_F(UnpackArchiveTest, AnArchiveOfFoldersWritesNoFile) {
  ASSERT_TRUE(Unpack({FolderMember("A/"), FolderMember("A/B/"), FolderMember("C/")}));
  EXPECT_EQ(GameTree(), (std::vector<std::string>{"A/", "A/B/", "C/"}));
}

TEST_F(UnpackArchiveTest, ExistingFilesAreReplacedNeverWrittenThrough) {
  WriteFile("locked.dat", "old and read-only");
  fs::permissions("locked.dat", fs::perms::owner_read | fs::perms::group_read);
  WriteFile("long.txt", TextBytes(20'000));
  WriteFile("game.bin", "old program");
  fs::permissions("game.bin", fs::perms::owner_all);
  WriteFile(root_.path() / "outside.txt", "outside");
  fs::create_symlink("../outside.txt", "escape");
  // A running program keeps reading its old image: an open handle must see the old bytes.
  std::ifstream running("game.bin", std::ios::binary);

  ASSERT_TRUE(Unpack({
      FileMember("locked.dat", "new"),
      FileMember("long.txt", "short"),
      FileMember("game.bin", "new program"),
      FileMember("escape", "not through the link"),
      testing_support::UnixFileMember("bin/tool", "tool", 0755),
  }));

  EXPECT_EQ(ReadFile("locked.dat"), "new");
  EXPECT_EQ(ReadFile("long.txt"), "short");
  EXPECT_EQ(ReadFile("game.bin"), "new program");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(running), {}), "old program");
  EXPECT_TRUE(IsExecutable("game.bin"));
  EXPECT_TRUE(IsExecutable("bin/tool"));
  EXPECT_FALSE(IsExecutable("long.txt"));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status("escape")));
  EXPECT_EQ(ReadFile("escape"), "not through the link");
  EXPECT_EQ(ReadFile(root_.path() / "outside.txt"), "outside");
}

TEST_F(UnpackArchiveTest, ExistingFoldersAndFilesAreMatchedWithoutLetterCase) {
  WriteFile("data/old.txt", "kept");
  WriteFile("README.TXT", "old");
  ASSERT_TRUE(Unpack({
      FileMember("Data/x.txt", "x"),
      FileMember("DATA/Sub/y.txt", "y"),
      FileMember("readme.txt", "new"),
  }));
  EXPECT_EQ(GameTree(), (std::vector<std::string>{"README.TXT", "data/", "data/Sub/",
                                                  "data/Sub/y.txt", "data/old.txt", "data/x.txt"}));
  EXPECT_EQ(ReadFile("data/Sub/y.txt"), "y");
  EXPECT_EQ(ReadFile("README.TXT"), "new");
}

// Members are written in parallel: which of the others were written before the failure stopped
// the workers is not fixed, but the archive fails and says which member was damaged.
TEST_F(UnpackArchiveTest, ACrcMismatchFailsTheArchiveAfterItsFileWasWritten) {
  std::vector<ZipMember> members = {ForgedCrcMember("b.txt", "damaged", 0x12345678)};
  for (int i = 0; i < 20; ++i)
    members.push_back(FileMember("other" + std::to_string(i) + ".txt", RandomBytes(5000, i)));
  EXPECT_FALSE(Unpack(members));
  EXPECT_EQ(ReadFile("b.txt"), "damaged");
  EXPECT_EQ(app_.failureCause(), L"CRC mismatch b.txt");
  for (const std::string& name : GameTree()) {
    if (name == "b.txt") continue;
    SCOPED_TRACE(name);
    const auto original = std::find_if(members.begin(), members.end(),
                                       [&](const ZipMember& m) { return m.name == name; });
    ASSERT_NE(original, members.end());
    // A member stopped half-way is cut short, never wrong.
    const std::string written = ReadFile(name);
    EXPECT_EQ(written, original->data.substr(0, written.size()));
  }
}

TEST_F(UnpackArchiveTest, UnfitNamesFailTheArchiveBeforeAnythingIsWritten) {
  const std::string absolute = (root_.path() / "escaped.txt").string();
  struct Case {
    const char* name;
    std::vector<ZipMember> bad;
  } cases[] = {
      {"parent", {FileMember("../escaped.txt", "x")}},
      {"parent with backslash", {FileMember("..\\escaped.txt", "x")}},
      {"parent deeper", {FileMember("a/../../escaped.txt", "x")}},
      {"absolute", {FileMember(absolute, "x")}},
      {"drive letter", {FileMember("C:\\escaped.txt", "x")}},
      {"symbolic link",
       {testing_support::SymlinkMember("link", ".."), FileMember("link/escaped.txt", "x")}},
      // The byte-order mark is dropped when the name is converted: the converted name is judged.
      {"byte-order mark, then parent", {FileMember("\xEF\xBB\xBF../escaped.txt", "x")}},
      {"byte-order mark, then absolute", {FileMember("\xEF\xBB\xBF" + absolute, "x")}},
      {"byte-order mark, then executable",
       {testing_support::UnixFileMember("\xEF\xBB\xBF../escaped.sh", "x", 0755)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZipMember> members = {FileMember("first/file.txt", "first")};
    members.insert(members.end(), c.bad.begin(), c.bad.end());
    members.push_back(FileMember("last.txt", "last"));
    EXPECT_FALSE(Unpack(members));
    EXPECT_EQ(GameTree(), std::vector<std::string>{});
  }
}

TEST_F(UnpackArchiveTest, MembersThatDoNotFitOnTheDiskWriteNothing) {
  std::vector<ZipMember> members = {FileMember("first.txt", "first")};
  for (ZipMember& m : testing_support::MoreThanTheDiskHolds()) members.push_back(std::move(m));
  testing_support::WriteZip(kArchive, members);
  EXPECT_EQ(UnpackArchive(app_, kArchive, fs::file_size(kArchive), buffer_.size(), resourceFlag_),
            UnpackResult::kNoRoom);
  EXPECT_EQ(GameTree(), std::vector<std::string>{});
  // 2000 x 4294967280 bytes and the first member's 5, in decimal megabytes rounded up.
  EXPECT_TRUE(app_.failureCause().starts_with(L"not enough disk space: 8589935 MB needed, "))
      << platform::WideToUtf8(app_.failureCause());
}

// A replaced file is unlinked before its successor is written: only the growth needs room. The
// free space is a figure of the test's own, 5 MB, against files of 7 MiB.
TEST_F(UnpackArchiveTest, OnlyTheGrowthNeedsFreeSpace) {
  constexpr size_t kLarge = 7 << 20;
  const std::string large = TextBytes(kLarge);
  const auto existing = [](size_t size) {
    return [size] { WriteFile("data/a.bin", std::string(size, 'o')); };
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<ZipMember> members;
    const wchar_t* cause;  // empty when the archive fits
  } cases[] = {
      {"a file replaced by one of its size",
       existing(kLarge),
       {FileMember("Data/A.bin", large)},
       L""},
      {"a name met twice counts once",
       existing(kLarge),
       {FileMember("Data/a.bin", "first"), FileMember("Data/a.bin", large)},
       L""},
      {"a new file",
       [] {},
       {FileMember("new/a.bin", large)},
       L"not enough disk space: 8 MB needed, 5 MB free"},
      {"a small file replaced by a large one",
       existing(1 << 20),
       {FileMember("Data/a.bin", large)},
       L"not enough disk space: 7 MB needed, 5 MB free"},
      {"a file another name still holds",
       [&] {
         existing(kLarge)();
         fs::create_hard_link("data/a.bin", "data/link.bin");
       },
       {FileMember("Data/a.bin", large)},
       L"not enough disk space: 8 MB needed, 5 MB free"},
  };
  app_.freeSpaceProbe = [] { return std::optional<std::uint64_t>(5'000'000); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("data");
    fs::remove_all("new");
    app_.SetFailureCause(L"");
    c.arrange();
    testing_support::WriteZip(kArchive, c.members);
    const std::wstring cause = c.cause;
    EXPECT_EQ(UnpackArchive(app_, kArchive, fs::file_size(kArchive), buffer_.size(), resourceFlag_),
              cause.empty() ? UnpackResult::kDone : UnpackResult::kNoRoom);
    EXPECT_EQ(app_.failureCause(), cause);
    if (cause.empty()) {
      EXPECT_TRUE(SameBytes(ReadFile("data/a.bin"), large));
    }
  }
}

// A member whose data ends before its recorded size escapes the library's CRC check (which runs
// only once the recorded size was read): it must fail all the same.
TEST_F(UnpackArchiveTest, AMemberShorterThanItsRecordedSizeFails) {
  EXPECT_FALSE(Unpack({testing_support::OversizedMember("short.bin", 1000)}));
  EXPECT_NE(app_.failureCause().find(L"short.bin"), std::wstring::npos);
}

// A symbolic link planted in the game folder (by another program, or an older archive) leads no
// member out of it; one that stays inside may be followed.
TEST_F(UnpackArchiveTest, PlantedLinksLeadNoMemberOutOfTheGameFolder) {
  fs::create_directory(root_.path() / "outside");
  fs::create_directory_symlink(root_.path() / "outside", "absolute");
  fs::create_directory_symlink("../outside", "relative");
  fs::create_directory("data");
  fs::create_directory_symlink("../data", "data/up");  // out of "data", but inside the game
  for (const char* name : {"absolute/x.txt", "relative/x.txt", "relative/deeper/x.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Unpack({FileMember(name, "x")}));
    EXPECT_TRUE(fs::is_empty(root_.path() / "outside"));
  }
  ASSERT_TRUE(Unpack({FileMember("data/up/inside.txt", "inside")}));
  EXPECT_EQ(ReadFile("data/inside.txt"), "inside");
}

TEST_F(UnpackArchiveTest, ACancellationStopsAtTheNextBuffer) {
  app_.cancelRequested = true;
  EXPECT_FALSE(
      Unpack({FileMember("a.bin", RandomBytes(20'000, 2)), FileMember("b.txt", "never reached")}));
  EXPECT_FALSE(fs::exists("b.txt"));

  // While the workers run: they stop, and the archive is not reported as applied.
  app_.cancelRequested = false;
  std::vector<ZipMember> members;
  for (int i = 0; i < 40; ++i)
    members.push_back(FileMember("big" + std::to_string(i), TextBytes(1'000'000)));
  testing_support::WriteZip(kArchive, members);
  std::atomic<bool> returned{false};
  app_.stepFraction = 0.0f;
  std::thread canceller([&] {
    while (app_.stepFraction < 0.05f && !returned) std::this_thread::yield();
    app_.cancelRequested = true;
  });
  EXPECT_EQ(UnpackArchive(app_, kArchive, fs::file_size(kArchive), buffer_.size(), resourceFlag_),
            UnpackResult::kFailed);
  returned = true;
  canceller.join();
  EXPECT_LT(app_.stepFraction, 1.0f);
}

// The caller's stop flag (a version that could not be committed) ends it as a cancellation does.
TEST_F(UnpackArchiveTest, AStopFlagEndsItAsACancellationDoes) {
  testing_support::WriteZip(kArchive, {FileMember("a.txt", "never written")});
  const std::atomic<bool> stop{true};
  EXPECT_EQ(
      UnpackArchive(app_, kArchive, fs::file_size(kArchive), buffer_.size(), resourceFlag_, &stop),
      UnpackResult::kFailed);
  EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(UnpackArchiveTest, WhatIsNoReadableArchiveFailsAndAnEmptyOneDoesNothing) {
  EXPECT_EQ(UnpackArchive(app_, "missing.ftp", 0, buffer_.size(), resourceFlag_),
            UnpackResult::kFailed);

  WriteFile(kArchive, "<html><body>404 Not Found</body></html>");
  EXPECT_EQ(UnpackArchive(app_, kArchive, 40, buffer_.size(), resourceFlag_),
            UnpackResult::kFailed);

  // Damaged compressed data: the inflate or the CRC check must catch it.
  testing_support::WriteZip(kArchive, {FileMember("a.txt", TextBytes(50'000))});
  std::string bytes = ReadFile(kArchive);
  for (size_t i = 100; i < 200; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  WriteFile(kArchive, bytes);
  EXPECT_EQ(UnpackArchive(app_, kArchive, bytes.size(), buffer_.size(), resourceFlag_),
            UnpackResult::kFailed);
  std::error_code ec;
  fs::remove("a.txt", ec);

  EXPECT_TRUE(Unpack({}));
  EXPECT_EQ(GameTree(), std::vector<std::string>{});
}

}  // namespace
