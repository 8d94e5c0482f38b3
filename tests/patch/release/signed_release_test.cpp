// A patcher that carries release keys, end to end against a signed release on 127.0.0.1: what
// the operator signed is applied, anything else is refused before it changes the game folder.

#include "support/signed_release.h"

#include <gtest/gtest.h>

#include <set>

#include <functional>
#include <limits>

#include "patch/asset_patch.h"
#include "patch/patch_thread_fixture.h"
#include "patch/patcher_identity.h"
#include "patch/release/accepted_serials.h"
#include "platform/signature.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;
using patch_thread_testing::PatchThreadTest;
using testing_support::ReadFile;
using testing_support::SignServedRelease;
using testing_support::WriteFile;

const platform::Ed25519KeyPair& OperatorKey() {
  static const auto key = platform::GenerateEd25519KeyPair().value();
  return key;
}

class SignedReleaseTest : public PatchThreadTest {
 protected:
  SignedReleaseTest() {
    // A key being rotated out comes first: either key may sign.
    trustedKeys_ = platform::ReadEd25519PublicKeys(retired_.publicPem + OperatorKey().publicPem);
    app_.releaseKeys = trustedKeys_;
    Sign();
  }

  void Sign(const testing_support::SigningOptions& options = {}) {
    SignServedRelease(folder_.path() / "srv", OperatorKey().privatePem, options);
  }

  int Downloads(const std::string& path) const {
    int count = 0;
    for (const auto& request : server_.Requests()) {
      count += request.path == path && request.method == "GET" ? 1 : 0;
    }
    return count;
  }

  static std::string Tampered(std::string bytes) {
    bytes[bytes.size() / 2] ^= 0x01;
    return bytes;
  }
  std::string Served(const std::string& path) { return ReadFile(folder_.path() / "srv" / path); }

  // "release.state" that keeps `serial` for the operator's key and the accepted `version`.
  static std::string StateLine(std::uint64_t serial, const std::string& version = "1.0.3") {
    const auto raw = platform::ReadEd25519PublicKeys(OperatorKey().publicPem)->front();
    return ReleaseKeyId(raw) + " " + std::to_string(serial) + "\nversion " + version + "\n";
  }

  const platform::Ed25519KeyPair retired_ = platform::GenerateEd25519KeyPair().value();
  std::optional<std::vector<std::string>> trustedKeys_;
};

TEST_F(SignedReleaseTest, AVerifiedChainIsAppliedAndItsSerialKept) {
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(ReadFile("data/build.txt"), "build 3");
  EXPECT_EQ(ReadFile("release.state"), StateLine(1));
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{Msg(38), Msg(24)}));
  EXPECT_EQ(Downloads("/kv/release.json"), 1);
  EXPECT_FALSE(fs::exists("new_release.json") || fs::exists("new_release.sig"));

  // A later publication is accepted and raises the serial.
  WriteFile(folder_.path() / "srv/kv/patch.id", "1.0.4");
  testing_support::WriteVersionArchive(folder_.path() / "srv", 4, 5000);
  Sign({.serial = 2});
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.4");
  EXPECT_EQ(ReadFile("release.state"), StateLine(2, "1.0.4"));
}

// Every refusal ends as a failed update with message 63 and the reason, leaves "patch.id" where
// the verified files put it, and applies nothing of what was refused.
TEST_F(SignedReleaseTest, AnythingTheOperatorDidNotSignIsRefused) {
  const std::string stranger = platform::GenerateEd25519KeyPair().value().privatePem;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::vector<int> boxes;
    const char* patchId;
    const char* cause;
    std::function<void()> verify = [] {};
  } cases[] = {
      {"no manifest while a key is present",
       [&] { fs::remove(folder_.path() / "srv/kv/release.json"); },
       {63},
       "1.0.0",
       "publishes no signed release"},
      {"a manifest signed by an unknown key",
       [&] { SignServedRelease(folder_.path() / "srv", stranger); },
       {63},
       "1.0.0",
       "matches no release key"},
      {"a changed manifest",
       [&] { Publish("kv/release.json", Served("kv/release.json") + " "); },
       {63},
       "1.0.0",
       "matches no release key"},
      {"an expired manifest",
       [&] { Sign({.lifetime = std::chrono::seconds(-60)}); },
       {63},
       "1.0.0",
       "expired on"},
      {"a replayed older manifest",
       [&] { WriteFile("release.state", "5\n"); },
       {63},
       "1.0.0",
       "older (serial 1) than the release accepted before (serial 5)",
       [&] { EXPECT_EQ(ReadFile("release.state"), "5\n"); }},
      {"a damaged key file",
       [&] { app_.releaseKeys = std::vector<std::string>{}; },
       {63},
       "1.0.0",
       "holds no usable key"},
      {"patch.id disagrees with the manifest",
       [&] {
         Publish("kv/Patcher.exe", "signed patcher");
         WriteFile("digest-source", "signed patcher");
         Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
         Sign();
         Publish("kv/patch.id", "1.0.2");
       },
       {63},
       "1.0.0",
       "\"patch.id\" says 1.0.2, the signed release 1.0.3",
       // Refused before the signed settings or patcher were fetched, let alone installed.
       [&] {
         EXPECT_EQ(Downloads("/kv/PatcherConfig.ini"), 0);
         EXPECT_EQ(Downloads("/kv/Patcher.exe"), 0);
         EXPECT_FALSE(fs::exists("patcher2.exe"));
       }},
      {"a patcher without keys in a folder that accepted signed releases",
       [&] {
         WriteFile("release.state", StateLine(1));
         app_.releaseKeys.reset();
       },
       {63},
       "1.0.0",
       "this patcher carries no release key"},
      {"start.id disagrees with the manifest",
       [&] { Publish("kv/start.id", "1.0.1"); },
       {63},
       "1.0.0",
       "\"start.id\" says 1.0.1"},
      {"patcher.id disagrees with the manifest",
       [&] {
         Publish("kv/Patcher.exe", "signed patcher");
         WriteFile("digest-source", "signed patcher");
         Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
         Sign();
         Publish("kv/patcher.id", std::string(32, 'f'));
       },
       {63},
       "1.0.0",
       "\"patcher.id\" disagrees"},
      {"a tampered patcher is never kept",
       [&] {
         Publish("kv/Patcher.exe", "signed patcher");
         WriteFile("digest-source", "signed patcher");
         Publish("kv/patcher.id", *FileMd5Hex("digest-source"));
         Sign();
         Publish("kv/Patcher.exe", Tampered("signed patcher"));
       },
       {63},
       "1.0.0",
       "\"patcher2.exe\" is not the signed patcher",
       [] { EXPECT_FALSE(fs::exists("patcher2.exe")); }},
      {"a tampered settings file is not installed",
       [&] { Publish("kv/PatcherConfig.ini", Tampered(Served("kv/PatcherConfig.ini"))); },
       {63},
       "1.0.0",
       "\"PatcherConfig.ini\" is not the signed settings file",
       [&] {
         EXPECT_EQ(ReadFile("PatcherConfig.ini").find("[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\n[SERVER"),
                   0u);
         EXPECT_FALSE(fs::exists("new_PatcherConfig.ini"));
       }},
      // The signed release gives the chain and the sizes: the server is not asked for them, and
      // a larger archive is cut off at its signed size.
      {"an archive of another size",
       [&] { Publish("patch/1.0.3/GameData.zip", Served("patch/1.0.3/GameData.zip") + "x"); },
       {38, 63},
       "1.0.2",
       "\"patch/1.0.3/GameData.zip\" is not the archive the release signed",
       [&] { EXPECT_EQ(Downloads("/patch/1.0.3/GameData.zip"), 3); }},
      {"one byte of an archive changed",
       [&] { Publish("patch/1.0.2/GameData.zip", Tampered(Served("patch/1.0.2/GameData.zip"))); },
       {38, 63},
       "1.0.1",
       "\"patch/1.0.2/GameData.zip\" is not the archive the release signed",
       [&] {
         EXPECT_EQ(Downloads("/patch/1.0.2/GameData.zip"), 3);  // fetched again, three times
         EXPECT_FALSE(fs::exists("data/file2.bin"));
         EXPECT_FALSE(fs::exists(LocalArchiveName(PatchVersion::Make(1, 0, 2))));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    server_.ClearRequests();
    app_.releaseKeys = trustedKeys_;
    fs::remove("release.state");
    Sign();
    c.arrange();
    if (c.boxes.size() > 1) host_.ScriptAnswers({mb::kAnswerYes});
    Run();
    EXPECT_EQ(Outcome(), eThrowType::kFailed);
    std::vector<std::wstring> boxes;
    for (int id : c.boxes) boxes.push_back(Msg(id));
    EXPECT_EQ(Boxes(), boxes);
    EXPECT_EQ(ReadFile("patch.id"), c.patchId);
    EXPECT_NE(app_.failureCause().find(platform::Utf8ToWide(c.cause)), std::wstring::npos)
        << platform::WideToUtf8(app_.failureCause());
    EXPECT_EQ(app_.StatusText(), Msg(63) + L": " + app_.failureCause());
    EXPECT_TRUE(app_.updatePending);
    EXPECT_FALSE(fs::exists("patch_new.id"));
    c.verify();
  }
}

// A partial download from an earlier run is hashed from its first byte: a good one completes the
// archive, a damaged one is caught and the archive fetched whole again.
TEST_F(SignedReleaseTest, APartialFromAnEarlierRunIsHashedFromItsStart) {
  const std::string archive = Served("patch/1.0.1/GameData.zip");
  const std::string partialName =
      "r_" + platform::WideToUtf8(LocalArchiveName(PatchVersion::Make(1, 0, 1)));
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged partial" : "good partial");
    Reset();
    server_.ClearRequests();
    Sign();
    const std::string partial = archive.substr(0, archive.size() / 2);
    WriteFile(partialName, damaged ? Tampered(partial) : partial);
    host_.ScriptAnswers({mb::kAnswerYes});
    Run();
    EXPECT_EQ(Outcome(), eThrowType::kDone);
    EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
    EXPECT_EQ(Downloads("/patch/1.0.1/GameData.zip"), damaged ? 2 : 1);
  }
}

// Without keys the release is not verified at all: the manifest, even a broken one, is not read.
TEST_F(SignedReleaseTest, WithoutKeysNothingIsVerified) {
  app_.releaseKeys.reset();
  Publish("kv/release.json", "not a manifest");
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(Downloads("/kv/release.json"), 0);
  EXPECT_FALSE(fs::exists("release.state"));
}

// The floor of accepted serials survives the game folder's file, and is kept per key: a retired
// key's serial never blocks the new key's releases, and a key the patcher no longer lists signs
// nothing.
TEST_F(SignedReleaseTest, TheAcceptedSerialSurvivesItsFileAndIsKeptPerKey) {
  const auto run = [&](const std::string& privatePem, std::uint64_t serial) {
    Reset();
    SignServedRelease(folder_.path() / "srv", privatePem, {.serial = serial});
    host_.ScriptAnswers({mb::kAnswerYes});
    Run();
    return Outcome();
  };
  ASSERT_EQ(run(OperatorKey().privatePem, 4), eThrowType::kDone);
  EXPECT_EQ(run(OperatorKey().privatePem, 3), eThrowType::kFailed);  // Reset removed the file
  EXPECT_NE(
      app_.failureCause().find(L"older (serial 3) than the release accepted before (serial 4)"),
      std::wstring::npos);
  ASSERT_EQ(run(OperatorKey().privatePem, 4), eThrowType::kDone);
  EXPECT_EQ(ReadFile("release.state"), StateLine(4));

  ASSERT_EQ(run(retired_.privatePem, std::numeric_limits<std::uint64_t>::max()), eThrowType::kDone);
  ASSERT_EQ(run(OperatorKey().privatePem, 5), eThrowType::kDone);
  app_.releaseKeys = platform::ReadEd25519PublicKeys(OperatorKey().publicPem);
  EXPECT_EQ(run(retired_.privatePem, std::numeric_limits<std::uint64_t>::max()),
            eThrowType::kFailed);
  EXPECT_NE(app_.failureCause().find(L"matches no release key"), std::wstring::npos);
}

// A mirror or cache that lags behind serves an older signed release: nothing to update from it,
// and Start goes on when the game folder holds the release it accepted; a folder that is behind
// is refused as before.
TEST_F(SignedReleaseTest, AnOlderReleaseOnALaggingServerIsNothingToUpdate) {
  Sign({.serial = 4});
  host_.ScriptAnswers({mb::kAnswerYes});
  Run();
  ASSERT_EQ(Outcome(), eThrowType::kDone);
  ASSERT_EQ(ReadFile("patch.id"), "1.0.3");
  const std::string folderAtTheAcceptedRelease = ReadFile("release.state");
  struct Case {
    const char* name;
    const char* installed;
    std::uint64_t served;
    eThrowType outcome;
  } cases[] = {
      {"the folder holds the accepted release", "1.0.3", 3, eThrowType::kOlderRelease},
      {"the folder is behind the accepted release", "1.0.2", 3, eThrowType::kFailed},
      {"the same release", "1.0.3", 4, eThrowType::kDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("patch.id", c.installed);
    Sign({.serial = c.served});
    server_.ClearRequests();
    Run();
    EXPECT_EQ(Outcome(), c.outcome);
    EXPECT_EQ(app_.updatePending, c.outcome == eThrowType::kFailed);
    EXPECT_EQ(ReadFile("patch.id"), c.installed);
    EXPECT_EQ(ReadFile("release.state"), folderAtTheAcceptedRelease);
    if (c.outcome == eThrowType::kOlderRelease) {
      EXPECT_NE(app_.StatusText().find(L"nothing to update from this server"), std::wstring::npos)
          << platform::WideToUtf8(app_.StatusText());
      EXPECT_EQ(Boxes().size(), 2u);  // no box of its own
      EXPECT_EQ(Downloads("/kv/PatcherConfig.ini"), 0);
    }
  }

  // A second host of the check server's address that is up to date is asked before settling for
  // nothing to update, and the rest of the run stays with it.
  fs::copy(folder_.path() / "srv", folder_.path() / "srv2", fs::copy_options::recursive);
  testing_support::SignServedRelease(folder_.path() / "srv2", OperatorKey().privatePem,
                                     {.serial = 4});
  Sign({.serial = 3});
  testing_support::TestHttpServer second(folder_.path() / "srv2", server_.port(), "127.0.0.2");
  ASSERT_GT(second.port(), 0);
  // (An address of several hosts comes from a settings document; the INI file's ";" begins a
  // comment.)
  app_.connection.checkServers.front().address = L"127.0.0.1;127.0.0.2";
  WriteFile("patch.id", "1.0.3");
  Run();
  EXPECT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  std::set<std::string> askedTheSecond;
  for (const auto& request : second.Requests()) askedTheSecond.insert(request.path);
  EXPECT_TRUE(askedTheSecond.contains("/kv/release.json"));
  EXPECT_TRUE(askedTheSecond.contains("/kv/patch.id"));
  EXPECT_EQ(ReadFile("release.state"), folderAtTheAcceptedRelease);
}

// Every download stops at the size it may have, and what came of a larger answer goes; a
// document dripped slower than its deadline fails.
TEST_F(SignedReleaseTest, AnswersBeyondTheirBoundsAreCutOffAndDiscarded) {
  const std::string archiveName =
      platform::WideToUtf8(LocalArchiveName(PatchVersion::Make(1, 0, 2)));
  struct Case {
    const char* name;
    std::string path;
    testing_support::TestHttpServer::Fault fault;
    std::vector<std::string> leftBehind;
  } cases[] = {
      {"a manifest larger than any manifest",
       "/kv/release.json",
       {.skip = 0, .status = 200, .body = std::string(5 << 20, ' ')},
       {"new_release.json"}},
      {"settings larger than signed",
       "/kv/PatcherConfig.ini",
       {.skip = 1, .status = 200, .body = std::string(1 << 20, ' ')},
       {"new_PatcherConfig.ini"}},
      {"an archive larger than signed",
       "/patch/1.0.2/GameData.zip",
       {.skip = 0, .status = 200, .body = std::string(1 << 20, 'z')},
       {archiveName, "r_" + archiveName}},
      {"a dripped manifest",
       "/kv/release.json",
       {.skip = 0, .drip = std::chrono::milliseconds(20)},
       {"new_release.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Sign();
    app_.infoManager->documentDeadline = std::chrono::milliseconds(500);
    server_.SetFault(c.path, c.fault);
    host_.ScriptAnswers({mb::kAnswerYes});
    Run();
    EXPECT_NE(Outcome(), eThrowType::kDone);
    EXPECT_NE(ReadFile("patch.id"), "1.0.3");
    for (const std::string& file : c.leftBehind) EXPECT_FALSE(fs::exists(file)) << file;
  }
}

}  // namespace
