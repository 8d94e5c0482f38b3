// The operator's side and the player's side together: versions published with patcher-publish
// from game trees, served on 127.0.0.1, and a patcher carrying the public key that brings a game
// folder through them to the newest tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>

#include "patch/folder_check.h"
#include "patch/patch_thread_fixture.h"
#include "patch/release/accepted_serials.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "publish/key_files.h"
#include "publish/release_writer.h"

namespace {

namespace fs = std::filesystem;
using patch_thread_testing::PatchThreadTest;
using testing_support::ReadFile;
using testing_support::WriteFile;

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST_F(PatchThreadTest, APatcherCarryingTheKeyFollowsTheVersionsAnOperatorPublished) {
  const fs::path work = folder_.path() / "publisher";
  const fs::path server = folder_.path() / "srv";
  publish::WriteKeyPair(work / "keys");
  WriteFile(work / "trees/1.0.1/Content/readme.txt", "one");
  WriteFile(work / "trees/1.0.1/Content/Maps/world.bin", RandomBytes(40000));
  fs::copy(work / "trees/1.0.1", work / "trees/1.0.2", fs::copy_options::recursive);
  WriteFile(work / "trees/1.0.2/Content/readme.txt", "two");
  WriteFile(work / "trees/1.0.2/system/tool.txt", "new in 1.0.2");
  fs::create_directories(work / "trees/1.0.0");

  // The test's own release makes way for the published one.
  fs::remove_all(server);
  fs::create_directories(server);
  for (std::uint32_t build : {1u, 2u}) {
    publish::ReleaseRequest request;
    request.webRoot = server;
    request.oldTree = work / "trees" / ("1.0." + std::to_string(build - 1));
    request.newTree = work / "trees" / ("1.0." + std::to_string(build));
    request.version = PatchVersion::Make(1, 0, build);
    request.privateKey = work / "keys/release.key";
    request.now = std::time(nullptr);
    publish::PublishRelease(request);
  }
  app_.releaseKeys = platform::ReadEd25519PublicKeys(ReadFile(work / "keys/release.pub"));
  ASSERT_TRUE(app_.releaseKeys);

  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  EXPECT_EQ(ReadFile("patch.id"), "1.0.2");
  EXPECT_EQ(ReadFile("release.state"),
            ReleaseKeyId(app_.releaseKeys->front()) + " 2\nversion 1.0.2\n");
  for (const char* file : {"Content/readme.txt", "Content/Maps/world.bin", "system/tool.txt"}) {
    EXPECT_TRUE(ReadFile(file) == ReadFile(work / "trees/1.0.2" / file)) << file;
  }

  // Checking the game files: the signed indexes name the newest copy of each file the chain
  // wrote; damage of every kind is found, and files no archive wrote are not looked at.
  const std::vector<ExpectedFile> expected = FetchExpectedFiles(app_);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_TRUE(FindDamagedFiles(expected).empty());
  fs::resize_file("Content/Maps/world.bin", 100);
  WriteFile("Content/readme.txt", "twO");
  fs::remove("system/tool.txt");
  fs::create_directory("system/tool.txt");
  WriteFile("Content/saved-game.sav", "the player's own");
  const std::vector<FileFinding> findings = FindDamagedFiles(expected);
  std::vector<std::string> found;
  for (const FileFinding& finding : findings) {
    found.push_back((finding.kind == FileFinding::Kind::kMissing ? "missing " : "damaged ") +
                    finding.name);
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{"damaged Content/Maps/world.bin",
                                      "damaged Content/readme.txt", "damaged system/tool.txt"}));
  fs::remove("system/tool.txt");
  EXPECT_EQ(FindDamagedFiles(expected).back().kind, FileFinding::Kind::kMissing);

  // An index that is not the signed one is refused.
  WriteFile(server / "patch/1.0.2/GameData.index.json", "{}");
  EXPECT_THROW(FetchExpectedFiles(app_), eThrowType);
  EXPECT_NE(app_.failureCause().find(L"is not the signed index"), std::wstring::npos)
      << platform::WideToUtf8(app_.failureCause());
}

}  // namespace
