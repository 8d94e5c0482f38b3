// The operator's side and the player's side together: versions published with patcher-publish
// from game trees, served on 127.0.0.1, and a patcher carrying the public key that brings a game
// folder through them to the newest tree.

#include <gtest/gtest.h>

#include <ctime>
#include <random>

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
}

}  // namespace
