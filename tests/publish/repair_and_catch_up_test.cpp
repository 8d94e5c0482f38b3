// Files fetched alone from published archives with byte ranges: a player several versions behind
// fetches only each file's newest copy, and the recovery run repairs exactly the damaged files,
// against releases published with patcher-publish and served on 127.0.0.1.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <optional>
#include <random>

#include "patch/member_staging.h"
#include "patch/patch_thread_fixture.h"
#include "platform/digest.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "publish/key_files.h"
#include "publish/release_writer.h"

namespace {

namespace fs = std::filesystem;
using patch_thread_testing::PatchThreadTest;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Every file in the folders beneath `root` with the SHA-256 of its content (a link as
// "-> link"); the files of `root` itself ("patch.id", the settings) are the patcher's own.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->is_symlink() || !it->is_regular_file()) {
      if (it->is_symlink()) files[name] = "-> link";
      continue;
    }
    if (name.find('/') == std::string::npos) continue;  // the game folder's own files
    files[name] = platform::DigestHex(platform::DigestKind::kSha256, ReadFile(it->path()));
  }
  return files;
}

class MemberUpdateTest : public PatchThreadTest {
 protected:
  // Three versions: 1.0.1 brings every file, 1.0.2 and 1.0.3 each replace the pack and the text.
  void SetUp() override {
    WriteFile(work_ / "trees/1.0.1/Content/readme.txt", "one");
    WriteFile(work_ / "trees/1.0.1/Content/Maps/world.bin", RandomBytes(60000, 1));
    WriteFile(work_ / "trees/1.0.1/Content/Maps/small.txt", std::string(3000, 's'));
    WriteFile(work_ / "trees/1.0.1/bin/run.sh", "#!/bin/sh\n");
    fs::permissions(work_ / "trees/1.0.1/bin/run.sh", fs::perms::owner_exec, fs::perm_options::add);
    fs::copy(work_ / "trees/1.0.1", work_ / "trees/1.0.2", fs::copy_options::recursive);
    WriteFile(work_ / "trees/1.0.2/Content/readme.txt", "two");
    WriteFile(work_ / "trees/1.0.2/Content/Maps/world.bin", RandomBytes(60000, 2));
    WriteFile(work_ / "trees/1.0.2/system/tool.txt", "new in 1.0.2");
    fs::copy(work_ / "trees/1.0.2", work_ / "trees/1.0.3", fs::copy_options::recursive);
    WriteFile(work_ / "trees/1.0.3/Content/readme.txt", "Readme Three");
    WriteFile(work_ / "trees/1.0.3/Content/Maps/world.bin", RandomBytes(60000, 3));
    // The same bytes as the script, but no program: each file its own, with its own mode.
    WriteFile(work_ / "trees/1.0.3/Content/run-example.txt", "#!/bin/sh\n");
    fs::create_directories(work_ / "trees/1.0.0");
    Publish(3);
    before_ = Tree(game_);
  }

  void Publish(std::uint32_t builds) {
    if (!fs::exists(work_ / "keys")) publish::WriteKeyPair(work_ / "keys");
    fs::remove_all(server_.root());
    fs::create_directories(server_.root());
    for (std::uint32_t build = 1; build <= builds; ++build) {
      publish::ReleaseRequest request;
      request.webRoot = server_.root();
      request.oldTree = work_ / "trees" / ("1.0." + std::to_string(build - 1));
      request.newTree = work_ / "trees" / ("1.0." + std::to_string(build));
      request.version = PatchVersion::Make(1, 0, build);
      request.privateKey = work_ / "keys/release.key";
      request.now = std::time(nullptr);
      if (build == builds && deleteList_) request.deleteList = *deleteList_;
      publish::PublishRelease(request);
    }
    app_.releaseKeys = platform::ReadEd25519PublicKeys(ReadFile(work_ / "keys/release.pub"));
    ASSERT_TRUE(app_.releaseKeys);
  }

  void Update() {
    host_.ScriptAnswers({mb::kAnswerYes});
    Run();
  }

  // The archive requests since the last ClearRequests, as "GET 1.0.2 bytes=..." lines.
  std::vector<std::string> ArchiveRequests() const {
    std::vector<std::string> requests;
    for (const auto& request : server_.Requests()) {
      if (request.path.find("/GameData.zip") == std::string::npos) continue;
      requests.push_back(request.method + " " + request.path.substr(7, 5) +
                         (request.range.empty() ? "" : " " + request.range));
    }
    return requests;
  }

  // The game folder as it was, with every file of the newest tree.
  std::map<std::string, std::string> Newest() const {
    std::map<std::string, std::string> files = before_;
    for (const auto& [name, digest] : Tree(work_ / "trees/1.0.3")) files[name] = digest;
    return files;
  }

  const fs::path work_ = folder_.path() / "publisher";
  std::map<std::string, std::string> before_;
  std::optional<fs::path> deleteList_;
};

TEST_F(MemberUpdateTest, APlayerFarBehindFetchesOnlyTheNewestCopyOfEachFile) {
  server_.ClearRequests();
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(Tree(game_), Newest());
  EXPECT_NE(fs::status("bin/run.sh").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status("Content/run-example.txt").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fs::hard_link_count("bin/run.sh"), 1u);
  EXPECT_EQ(fs::hard_link_count("Content/run-example.txt"), 1u);
  EXPECT_FALSE(fs::exists(kStagingFolderName));
  // No probe, no whole archive, and nothing of 1.0.2, whose files 1.0.3 all replaced but one.
  for (const std::string& request : ArchiveRequests()) {
    EXPECT_EQ(request.rfind("GET ", 0), 0u) << request;
    EXPECT_NE(request.find("bytes="), std::string::npos) << request;
  }
  const auto requests = ArchiveRequests();
  EXPECT_EQ(
      std::count_if(requests.begin(), requests.end(),
                    [](const std::string& r) { return r.find("1.0.2") != std::string::npos; }),
      1);  // system/tool.txt
}

TEST_F(MemberUpdateTest, AServerWithoutRangesServesTheArchivesOneByOne) {
  for (const char* version : {"1.0.1", "1.0.2", "1.0.3"}) {
    server_.SetFault(std::string("/patch/") + version + "/GameData.zip", {.ignoreRange = true});
  }
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(Tree(game_), Newest());
  EXPECT_FALSE(fs::exists(kStagingFolderName));
}

// A catch-up cut off (the connection to the newest archive drops every time) leaves "patch.id"
// where it was and what it fetched staged; the next run fetches only the rest.
TEST_F(MemberUpdateTest, AnInterruptedCatchUpGoesOnWhereItStopped) {
  server_.SetFault("/patch/1.0.3/GameData.zip", {.closeAfter = 100});
  Update();
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.0");
  EXPECT_TRUE(fs::is_directory(kStagingFolderName));

  server_.ClearFaults();
  server_.ClearRequests();
  host_.boxes.clear();
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(Tree(game_), Newest());
  for (const std::string& request : ArchiveRequests())
    EXPECT_NE(request.find("1.0.3"), std::string::npos) << request;
}

TEST_F(MemberUpdateTest, TheRecoveryRunRepairsExactlyWhatIsDamaged) {
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  const fs::path outside = folder_.path() / "outside";
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::size_t rangeRequests;
  } cases[] = {
      {"nothing damaged", [] {}, 0},
      {"a truncated pack", [] { fs::resize_file("Content/Maps/world.bin", 100); }, 1},
      {"a flipped byte and a deleted file",
       [] {
         WriteFile("Content/readme.txt", "Readme Thref");
         fs::remove("system/tool.txt");
       },
       2},
      {"an empty folder where a file was",
       [] {
         fs::remove("Content/Maps/small.txt");
         fs::create_directory("Content/Maps/small.txt");
       },
       1},
      {"a link where a file was",
       [&] {
         WriteFile(outside / "elsewhere.txt", "not the game's");
         fs::remove("bin/run.sh");
         fs::create_symlink(outside / "elsewhere.txt", "bin/run.sh");
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("Content/saved-game.sav", "the player's own");
    c.damage();
    server_.ClearRequests();
    Run(true);
    EXPECT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
    auto expected = Newest();
    expected["Content/saved-game.sav"] =
        platform::DigestHex(platform::DigestKind::kSha256, "the player's own");
    EXPECT_EQ(Tree(game_), expected);
    EXPECT_EQ(ArchiveRequests().size(), c.rangeRequests);
    EXPECT_FALSE(fs::exists(kStagingFolderName));
  }
  EXPECT_EQ(ReadFile(outside / "elsewhere.txt"), "not the game's");
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");

  // A server that answers a range request with the whole file serves the repair from the whole
  // archive, checked against its signed hash.
  server_.SetFault("/patch/1.0.3/GameData.zip", {.ignoreRange = true});
  fs::resize_file("Content/Maps/world.bin", 100);
  server_.ClearRequests();
  Run(true);
  EXPECT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  auto expected = Newest();
  expected["Content/saved-game.sav"] =
      platform::DigestHex(platform::DigestKind::kSha256, "the player's own");
  EXPECT_EQ(Tree(game_), expected);
  EXPECT_EQ(ArchiveRequests().back(), "GET 1.0.3");
  EXPECT_FALSE(fs::exists(kStagingFolderName));
}

// A file the signed deletion list removes before every game start is no file of the release: it
// is not missing, and a repair does not bring it back.
TEST_F(MemberUpdateTest, WhatTheDeletionListRemovesIsNotRepaired) {
  deleteList_ = work_ / "delete.txt";
  WriteFile(*deleteList_, "Content\\Maps\\small.txt\r\n");
  Publish(3);
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  fs::remove("Content/Maps/small.txt");  // as the clean-up before the game's start does
  fs::resize_file("Content/Maps/world.bin", 10);
  server_.ClearRequests();
  Run(true);
  EXPECT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  EXPECT_FALSE(fs::exists("Content/Maps/small.txt"));
  EXPECT_EQ(fs::file_size("Content/Maps/world.bin"), 60000u);
  EXPECT_EQ(ArchiveRequests().size(), 1u);

  // A deletion list that is not the signed one is refused.
  WriteFile(server_.root() / "kv/delete.txt", "Content\\Maps\\world.bin\r\n");
  host_.boxes.clear();
  Run(true);
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_TRUE(app_.releaseRefused);
}

TEST_F(MemberUpdateTest, WhatTheRepairCannotTrustOrReachIsRefused) {
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  const fs::path outside = folder_.path() / "outside";

  // A member changed on the server (the archive keeps its size) never lands.
  fs::resize_file("Content/Maps/world.bin", 10);
  const fs::path archive = server_.root() / "patch/1.0.3/GameData.zip";
  std::string bytes = ReadFile(archive);
  const std::size_t at = bytes.find("world.bin") + 200;
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  WriteFile(archive, bytes);
  Run(true);
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_TRUE(app_.releaseRefused);
  EXPECT_NE(app_.failureCause().find(L"world.bin"), std::wstring::npos)
      << platform::WideToUtf8(app_.failureCause());
  EXPECT_EQ(fs::file_size("Content/Maps/world.bin"), 10u);

  // A folder linked out of the game folder is not written through.
  Publish(3);
  fs::create_directories(outside);
  fs::rename("system", outside / "system");
  WriteFile(outside / "system/tool.txt", "damaged outside");
  fs::create_directory_symlink(outside / "system", "system");
  host_.boxes.clear();
  Run(true);
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_NE(app_.failureCause().find(L"system/tool.txt"), std::wstring::npos)
      << platform::WideToUtf8(app_.failureCause());
  EXPECT_EQ(ReadFile(outside / "system/tool.txt"), "damaged outside");
}

}  // namespace
