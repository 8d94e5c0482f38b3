#include "publish/release_writer.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/patch_process.h"
#include "config/settings_cipher.h"
#include "patch/release/archive_index.h"
#include "patch/release/release_signature.h"
#include "patch/unpack_archive.h"
#include "platform/digest.h"
#include "platform/signature.h"
#include "publish/archive_writer.h"
#include "publish/publication_lock.h"
#include "publish/publish_fixture.h"
#include "support/scripted_ui_host.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kDay;
using testing_support::kFirstPublication;
using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::Version;
using testing_support::WriteFile;

class PublishReleaseTest : public testing_support::PublishFixture {};

TEST_F(PublishReleaseTest, ThreeVersionsMakeAChainThatVerifies) {
  PublishThreeVersions();

  EXPECT_EQ(ReadFile(check() / "patch.id"), "1.0.3");
  EXPECT_EQ(ReadFile(check() / "start.id"), "1.0.1");
  const ReleaseManifest manifest = PublishedManifest();
  EXPECT_EQ(manifest.serial, 3u);
  EXPECT_EQ(manifest.published, kFirstPublication + 2 * kDay);
  EXPECT_EQ(manifest.expires, manifest.published + 90 * kDay);
  ASSERT_EQ(manifest.archives.size(), 3u);
  for (std::uint32_t build = 1; build <= 3; ++build) {
    const ReleaseArchive& entry = manifest.archives[build - 1];
    EXPECT_EQ(entry.path, "1.0." + std::to_string(build) + "/GameData.zip");
    EXPECT_EQ(entry.size, fs::file_size(archive(build)));
    EXPECT_EQ(entry.sha256, platform::FileDigestHex(archive(build), platform::DigestKind::kSha256));
    // The index beside it, signed, points at each member's local header.
    ASSERT_TRUE(entry.index);
    const std::string indexText = ReadFile(server_ / "patch" / entry.index->path);
    EXPECT_EQ(entry.index->size, indexText.size());
    std::string fault;
    const auto index = ParseArchiveIndex(indexText, fault);
    ASSERT_TRUE(index) << fault;
    const std::string zip = ReadFile(archive(build));
    for (const IndexedMember& member : index->members) {
      SCOPED_TRACE(member.name);
      ASSERT_LT(member.offset + 30 + member.name.size(), zip.size());
      EXPECT_EQ(zip.substr(member.offset, 4), "PK\x03\x04");
      EXPECT_EQ(zip.substr(member.offset + 30, member.name.size()), member.name);
    }
  }
  std::string fault;
  const auto third =
      ParseArchiveIndex(ReadFile(server_ / "patch/1.0.3/GameData.index.json"), fault);
  ASSERT_TRUE(third && third->members.size() == 1) << fault;
  EXPECT_EQ(third->members[0].name, "Data/Maps/level2.map");
  EXPECT_EQ(third->members[0].sha256, platform::FileDigestHex(treeC_ / "Data/Maps/level2.map",
                                                              platform::DigestKind::kSha256));
  const auto md5 = platform::FileDigestHex(patcher_, platform::DigestKind::kMd5);
  EXPECT_EQ(ReadFile(check() / "Patcher.exe"), ReadFile(patcher_));
  EXPECT_EQ(ReadFile(check() / "patcher.id"), md5);
  ASSERT_TRUE(manifest.patcher);
  EXPECT_EQ(manifest.patcher->md5, md5);
  std::string settings = ReadFile(check() / "patcherconfig.bin");
  ASSERT_TRUE(manifest.settings);
  EXPECT_EQ(manifest.settings->name, "patcherconfig.bin");
  settings::ApplySettingsCipher(
      {reinterpret_cast<unsigned char*>(settings.data()), settings.size()}, product::kSettingsKey);
  EXPECT_EQ(settings, ReadFile(settings_));
  EXPECT_EQ(ReadFile(check() / "delete.txt"), ReadFile(deleteList_));

  std::string output;
  ASSERT_EQ(Verify(kFirstPublication + 3 * kDay, output, fault), 0) << fault;
  for (const char* line :
       {"chain: 1.0.1 1.0.2 1.0.3\n", "archive 1.0.2/GameData.zip: ",
        "SHA-256 matches, its index matches (1 member)\n", "patch.id: 1.0.3\n", "start.id: 1.0.1\n",
        "Patcher.exe: ", "patcherconfig.bin: SHA-256 matches\n", "delete.txt: SHA-256 matches\n",
        "release 1.0.3 verified\n"}) {
    EXPECT_NE(output.find(line), std::string::npos) << line << " missing from:\n" << output;
  }
  // No temporary file is left for a web client to find.
  for (const auto& [name, bytes] : Snapshot(server_))
    EXPECT_EQ(name.find(".publishing-"), std::string::npos) << name;
}

TEST_F(PublishReleaseTest, ArchivesHoldWhatChangedAndUnpackToTheNewTree) {
  WriteFile(treeB_ /
                "Donn\xC3\xA9"
                "es/carte \xC3\xA9t\xC3\xA9.map",
            "named in UTF-8");
  WriteFile(treeB_ / "bin/game.sh", "#!/bin/sh\n");
  fs::permissions(treeB_ / "bin/game.sh", fs::perms::owner_exec, fs::perm_options::add);
  publish::PublishRelease(Request(empty_, treeA_, 1));
  const publish::ReleaseReport report = publish::PublishRelease(Request(treeA_, treeB_, 2));
  EXPECT_EQ(report.archivedFiles, 3u);  // readme.txt, the new map, the script
  EXPECT_EQ(report.deleted, std::vector<std::string>{"Data/old.bin"});

  // A game folder at 1.0.1 that takes the archive of 1.0.2 with the patcher's own unpacker.
  const fs::path game = folder_.path() / "game";
  fs::copy(treeA_, game, fs::copy_options::recursive);
  fs::remove(game / "Data/old.bin");
  fs::current_path(game);
  testing_support::ScriptedUiHost host;
  CPatchProcess app(host);
  bool resourceFlag = false;
  ASSERT_EQ(UnpackArchive(app, archive(2), fs::file_size(archive(2)), 4096, resourceFlag),
            UnpackResult::kDone);
  fs::current_path(folder_.path());
  EXPECT_EQ(Snapshot(game), Snapshot(treeB_));
  EXPECT_NE(fs::status(game / "bin/game.sh").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(PublishReleaseTest, TheSameTreesGiveTheSameArchiveBytes) {
  // Copies made later carry other time stamps, which must not reach the archive.
  const fs::path laterA = folder_.path() / "A2";
  const fs::path laterB = folder_.path() / "B2";
  fs::copy(treeA_, laterA, fs::copy_options::recursive);
  fs::copy(treeB_, laterB, fs::copy_options::recursive);
  fs::last_write_time(laterB / "readme.txt",
                      fs::last_write_time(treeB_ / "readme.txt") - std::chrono::hours(1000));
  publish::PublishRelease(Request(treeA_, treeB_, 2));
  const std::string first = ReadFile(archive(2));
  fs::remove_all(server_);
  fs::create_directories(server_);
  publish::ReleaseRequest again = Request(laterA, laterB, 2);
  again.now += 12345;
  publish::PublishRelease(again);
  EXPECT_TRUE(testing_support::SameBytes(ReadFile(archive(2)), first));
}

// Someone who can write the web root but holds no key must never get anything signed: neither a
// new version nor a refresh takes what the server holds unless it is what was signed.
TEST_F(PublishReleaseTest, AServerChangedWithoutTheKeyGetsNothingSigned) {
  PublishThreeVersions();
  const fs::path treeD = folder_.path() / "D";
  fs::copy(treeC_, treeD, fs::copy_options::recursive);
  WriteFile(treeD / "readme.txt", "version D");
  const auto signedServer = Snapshot(server_);
  const auto signManifest = [&](std::string json) {
    const auto signature = platform::SignEd25519(ReadFile(keys_ / "release.key"), json);
    WriteFile(check() / "release.json", json);
    WriteFile(check() / "release.sig", FormatReleaseSignature(*signature));
  };
  struct Case {
    const char* name;
    std::function<void()> tamper;
    std::string message;
  } cases[] = {
      {"a forged archive",
       [&] {
         publish::WriteZipArchive(archive(2), {{"readme.txt", "forged"}});
       },
       "1.0.2/GameData.zip differs from the signed manifest"},
      {"an archive of the same size",
       [&] {
         std::string bytes = ReadFile(archive(1));
         bytes[bytes.size() / 2] ^= 1;
         WriteFile(archive(1), bytes);
       },
       "1.0.1/GameData.zip differs from the signed manifest"},
      {"a missing archive", [&] { fs::remove(archive(3)); }, "1.0.3/GameData.zip is missing"},
      {"an archive's index", [&] { WriteFile(server_ / "patch/1.0.2/GameData.index.json", "{}"); },
       "1.0.2/GameData.index.json differs from the signed manifest"},
      {"a patcher without the key, its digest in patcher.id",
       [&] {
         testing_support::WritePatcher(check() / "Patcher.exe", "");
         WriteFile(check() / "patcher.id",
                   *platform::FileDigestHex(check() / "Patcher.exe", platform::DigestKind::kMd5));
       },
       "Patcher.exe differs from the signed manifest"},
      {"patcher.id alone", [&] { WriteFile(check() / "patcher.id", std::string(32, '0')); },
       "patcher.id does not hold the MD5 digest"},
      {"the settings", [&] { WriteFile(check() / "patcherconfig.bin", "other settings"); },
       "patcherconfig.bin differs from the signed manifest"},
      {"the deletion list", [&] { WriteFile(check() / "delete.txt", "readme.txt\r\n"); },
       "delete.txt differs from the signed manifest"},
      {"patch.id", [&] { WriteFile(check() / "patch.id", "1.0.9"); },
       "do not name the versions of a signed manifest"},
      {"an unsigned edit of the serial",
       [&] {
         std::string json = ReadFile(check() / "release.json");
         json.replace(json.find("\"serial\" : 3"), 12, "\"serial\" : 18446744073709551615");
         WriteFile(check() / "release.json", json);
       },
       "is not one the given keys signed"},
      {"no signature", [&] { fs::remove(check() / "release.sig"); },
       "is not one the given keys signed"},
      {"a manifest removed to pass for a server without one",
       [&] {
         fs::remove(check() / "release.json");
         fs::remove(check() / "release.sig");
       },
       "is served but no signed manifest names it"},
      {"a signed serial that cannot grow",
       [&] {
         std::string json = ReadFile(check() / "release.json");
         json.replace(json.find("\"serial\" : 3"), 12, "\"serial\" : 18446744073709551615");
         signManifest(json);
       },
       "the serial 18446744073709551615 cannot grow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.tamper();
    const auto tampered = Snapshot(server_);
    publish::ReleaseRequest next = Request(treeC_, treeD, 4);
    publish::RefreshRequest refresh;
    refresh.webRoot = server_;
    refresh.privateKey = keys_ / "release.key";
    refresh.now = kFirstPublication + 4 * kDay;
    for (const auto& publish : std::vector<std::function<void()>>{
             [&] { publish::PublishRelease(next); }, [&] { publish::RefreshRelease(refresh); }}) {
      std::string message;
      EXPECT_EQ(ExitCodeOf(publish, message), publish::kExitDataError);
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      EXPECT_EQ(Snapshot(server_), tampered);
    }
    fs::remove_all(server_);
    for (const auto& [name, bytes] : signedServer) WriteFile(server_ / name, bytes);
  }
  publish::PublishRelease(Request(treeC_, treeD, 4));
  std::string output;
  std::string fault;
  EXPECT_EQ(Verify(kFirstPublication + 4 * kDay, output, fault), 0) << fault;
}

TEST_F(PublishReleaseTest, AServerFromBeforeSignedReleasesIsSignedOnlyWhenAdopted) {
  publish::PublishRelease(Request(empty_, treeA_, 1));
  fs::remove(check() / "release.json");
  fs::remove(check() / "release.sig");
  WriteFile(check() / "Patcher.exe", ReadFile(patcher_));
  WriteFile(check() / "patcher.id", *platform::FileDigestHex(patcher_, platform::DigestKind::kMd5));
  std::string message;
  publish::ReleaseRequest request = Request(treeA_, treeB_, 2);
  EXPECT_EQ(ExitCodeOf([&] { publish::PublishRelease(request); }, message),
            publish::kExitDataError);
  EXPECT_NE(message.find("--adopt"), std::string::npos) << message;
  request.adopt = true;
  publish::PublishRelease(request);
  EXPECT_TRUE(PublishedManifest().patcher);
  std::string output;
  EXPECT_EQ(Verify(kFirstPublication + 2 * kDay, output, message), 0) << message;
}

// A publication that stopped after renaming its archive, patcher and ids, before its signature:
// running it again, or a refresh, finishes it.
TEST_F(PublishReleaseTest, APublicationStoppedHalfWayIsFinishedByRunningItAgain) {
  publish::PublishRelease(Request(empty_, treeA_, 1));
  publish::PublishRelease(Request(treeA_, treeB_, 2));
  const auto before = Snapshot(server_);
  publish::ReleaseRequest third = Request(treeB_, treeC_, 3);
  third.patcher = patcher_;
  third.settings = settings_;
  // The finished publication, made elsewhere, minus its last two renames.
  const fs::path elsewhere = folder_.path() / "elsewhere";
  fs::copy(server_, elsewhere, fs::copy_options::recursive);
  third.webRoot = elsewhere;
  publish::PublishRelease(third);
  third.webRoot = server_;
  auto halfWay = Snapshot(elsewhere);
  halfWay["kv/.release.json.pending"] = halfWay["kv/release.json"];
  halfWay["kv/.release.sig.pending"] = halfWay["kv/release.sig"];
  halfWay["kv/release.json"] = before.at("kv/release.json");
  halfWay["kv/release.sig"] = before.at("kv/release.sig");

  for (const char* way : {"the same publication", "a refresh"}) {
    SCOPED_TRACE(way);
    fs::remove_all(server_);
    for (const auto& [name, bytes] : halfWay) WriteFile(server_ / name, bytes);
    std::string output;
    std::string fault;
    EXPECT_EQ(Verify(kFirstPublication + 3 * kDay, output, fault), 1);
    if (std::string_view(way) == "a refresh") {
      publish::RefreshRequest refresh;
      refresh.webRoot = server_;
      refresh.privateKey = keys_ / "release.key";
      refresh.now = kFirstPublication + 3 * kDay;
      publish::RefreshRelease(refresh);
    } else {
      publish::PublishRelease(third);
    }
    EXPECT_EQ(Verify(kFirstPublication + 3 * kDay, output, fault), 0) << fault;
    EXPECT_EQ(PublishedManifest().version, Version(3));
    EXPECT_FALSE(fs::exists(check() / ".release.json.pending"));
    EXPECT_FALSE(fs::exists(check() / ".release.sig.pending"));
  }
}

TEST_F(PublishReleaseTest, APatcherWithoutTheSigningKeyIsNotPublished) {
  publish::PublishRelease(Request(empty_, treeA_, 1));
  const auto other = platform::GenerateEd25519KeyPair();
  const fs::path keyless = folder_.path() / "keyless";
  const fs::path otherKey = folder_.path() / "other-key";
  testing_support::WritePatcher(keyless, "");
  testing_support::WritePatcher(otherKey, other->publicPem);
  const auto before = Snapshot(server_);
  for (const fs::path& patcher : {keyless, otherKey}) {
    SCOPED_TRACE(patcher.filename());
    publish::ReleaseRequest request = Request(treeA_, treeB_, 2);
    request.patcher = patcher;
    std::string message;
    EXPECT_EQ(ExitCodeOf([&] { publish::PublishRelease(request); }, message),
              publish::kExitDataError);
    EXPECT_NE(message.find("does not carry the key that signs this release"), std::string::npos)
        << message;
    EXPECT_EQ(Snapshot(server_), before);
  }
}

TEST_F(PublishReleaseTest, TwoPublicationsAtOnceAreKeptApart) {
  const publish::PublicationLock held(server_);
  std::string message;
  EXPECT_EQ(ExitCodeOf([&] { publish::PublishRelease(Request(empty_, treeA_, 1)); }, message),
            publish::kExitBusy);
  EXPECT_NE(message.find("another publication"), std::string::npos) << message;
  EXPECT_EQ(Snapshot(server_), (std::map<std::string, std::string>{}));
}

TEST_F(PublishReleaseTest, RefusalsWriteNothing) {
  publish::PublishRelease(Request(empty_, treeA_, 1));
  publish::PublishRelease(Request(treeA_, treeB_, 2));
  WriteFile(folder_.path() / "not-a-key", "-----BEGIN PRIVATE KEY-----\nAAAA\n");
  struct Case {
    const char* name;
    std::function<void(publish::ReleaseRequest&)> change;
    int exitCode;
    std::string message;
  } cases[] = {
      {"the same version again", [](auto& r) { r.version = Version(2); }, 65,
       "1.0.2 is not above the server's newest version 1.0.2"},
      {"an older version", [](auto& r) { r.version = Version(1); }, 65, "is not above"},
      {"a gap in the chain", [](auto& r) { r.version = Version(4); }, 65,
       "the chain from 1.0.1 to 1.0.4 would have a gap: "},
      {"a gap below the oldest given", [](auto& r) { r.oldest = PatchVersion::Make(1, 0, 0); }, 65,
       "would have a gap"},
      {"another minor version without a new chain",
       [](auto& r) { r.version = PatchVersion::Make(1, 1, 0); }, 65,
       "1.1.0 cannot be reached build by build from the oldest version 1.0.1"},
      {"a missing key", [&](auto& r) { r.privateKey = folder_.path() / "missing.key"; }, 66,
       "cannot read the key file"},
      {"a file that is no key", [&](auto& r) { r.privateKey = folder_.path() / "not-a-key"; }, 65,
       "holds no Ed25519 private key"},
      {"the public key for the private one", [&](auto& r) { r.privateKey = keys_ / "release.pub"; },
       65, "no Ed25519 private key"},
      {"a missing tree", [&](auto& r) { r.newTree = folder_.path() / "missing"; }, 66,
       "is not a folder"},
      {"no change between the trees", [&](auto& r) { r.oldTree = treeC_; }, 65,
       "nothing changed between"},
      {"a missing patcher", [&](auto& r) { r.patcher = folder_.path() / "missing"; }, 66,
       "cannot read"},
      {"settings that name no patch server", [&](auto& r) { r.settings = deleteList_; }, 65,
       "naming a patch server"},
      {"settings that name no check server",
       [&](auto& r) {
         WriteFile(folder_.path() / "cut.ini", "[SERVER_INFO]\r\nADDRESS = patch.example\r\n");
         r.settings = folder_.path() / "cut.ini";
       },
       65, "and a check server"},
  };
  const auto before = Snapshot(server_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish::ReleaseRequest request = Request(treeB_, treeC_, 3);
    c.change(request);
    std::string message;
    EXPECT_EQ(ExitCodeOf([&] { publish::PublishRelease(request); }, message), c.exitCode);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(Snapshot(server_), before);
    EXPECT_FALSE(fs::exists(server_ / "patch/1.0.3")) << "a folder was made";
  }
}

TEST_F(PublishReleaseTest, TreeEntriesThatCannotTravelInAnArchiveAreRefused) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
    int exitCode;
    std::string message;
  } cases[] = {
      {"a symbolic link", [](const fs::path& t) { fs::create_symlink("readme.txt", t / "link"); },
       65, "is not a regular file"},
      {"a backslash", [](const fs::path& t) { WriteFile(t / "a\\b.txt", "x"); }, 65,
       "folder separator"},
      {"a name that is not UTF-8", [](const fs::path& t) { WriteFile(t / "caf\xE9.txt", "x"); }, 65,
       "not UTF-8"},
      {"a byte-order mark", [](const fs::path& t) { WriteFile(t / "\xEF\xBB\xBFx.txt", "x"); }, 65,
       "would not read back the same"},
      {"folders differing in case", [](const fs::path& t) { WriteFile(t / "data/extra.txt", "x"); },
       65, "\"Data\" and \"data\" differ in letter case alone"},
      {"files differing in case", [](const fs::path& t) { WriteFile(t / "README.TXT", "x"); }, 65,
       "differ in letter case alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path tree = folder_.path() / "planted";
    fs::remove_all(tree);
    fs::copy(treeA_, tree, fs::copy_options::recursive);
    c.plant(tree);
    std::string message;
    EXPECT_EQ(ExitCodeOf([&] { publish::PublishRelease(Request(empty_, tree, 1)); }, message),
              c.exitCode);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_EQ(Snapshot(server_), (std::map<std::string, std::string>{}));
  }
}

TEST_F(PublishReleaseTest, TheSettingsNameTheFoldersUnlessThePathsAreGiven) {
  WriteFile(settings_,
            "[SERVER_INFO]\r\nADDRESS = patch.example\r\nSUB_ADDRESS = /files/game/\r\n"
            "[CHECK_INFO]\r\nADDRESS = patch.example\r\nSUB_ADDRESS = check\r\n");
  publish::ReleaseRequest request = Request(empty_, treeA_, 1);
  request.settings = settings_;
  publish::PublishRelease(request);
  EXPECT_TRUE(fs::exists(server_ / "files/game/1.0.1/GameData.zip"));
  EXPECT_TRUE(fs::exists(server_ / "check/release.json"));
  EXPECT_TRUE(fs::exists(server_ / "check/patcherconfig.bin"));

  publish::ReleaseRequest given = Request(treeA_, treeB_, 2);
  given.settings = settings_;
  given.patchPath = "files/game";
  given.checkPath = "other";
  publish::PublishRelease(given);
  EXPECT_TRUE(fs::exists(server_ / "other/release.json"));

  given.checkPath = "../outside";
  std::string message;
  EXPECT_EQ(ExitCodeOf([&] { publish::PublishRelease(given); }, message), 64);
  EXPECT_NE(message.find("leaves the web root"), std::string::npos) << message;
}

class RefreshReleaseTest : public testing_support::PublishFixture {
 protected:
  publish::RefreshRequest Refresh(std::time_t now) const {
    publish::RefreshRequest request;
    request.webRoot = server_;
    request.privateKey = keys_ / "release.key";
    request.now = now;
    return request;
  }
};

TEST_F(RefreshReleaseTest, SignsTheSameReleaseAgainWithALaterExpiry) {
  PublishThreeVersions();
  const ReleaseManifest before = PublishedManifest();
  auto files = Snapshot(server_);
  publish::RefreshRelease(Refresh(before.expires - kDay));

  const ReleaseManifest after = PublishedManifest();
  EXPECT_EQ(after.serial, before.serial + 1);
  EXPECT_EQ(after.expires, before.expires + 89 * kDay);
  EXPECT_EQ(after.version, before.version);
  EXPECT_EQ(SerializeReleaseManifest([&] {
              ReleaseManifest same = after;
              same.serial = before.serial;
              same.published = before.published;
              same.expires = before.expires;
              return same;
            }()),
            SerializeReleaseManifest(before));
  // Only the manifest and its signature change.
  for (const char* name : {"kv/release.json", "kv/release.sig"}) {
    EXPECT_NE(files[name], ReadFile(server_ / name)) << name;
    files.erase(name);
  }
  auto now = Snapshot(server_);
  now.erase("kv/release.json");
  now.erase("kv/release.sig");
  EXPECT_EQ(now, files);
  std::string output;
  std::string fault;
  EXPECT_EQ(Verify(before.expires + kDay, output, fault), 0) << fault;
}

TEST_F(RefreshReleaseTest, ANewKeyIsRefusedWhileTheServedPatcherDoesNotCarryIt) {
  PublishThreeVersions();
  const auto next = platform::GenerateEd25519KeyPair();
  WriteFile(folder_.path() / "next.key", next->privatePem);
  fs::permissions(folder_.path() / "next.key", fs::perms::owner_read | fs::perms::owner_write);
  publish::RefreshRequest refresh = Refresh(kFirstPublication + 3 * kDay);
  refresh.privateKey = folder_.path() / "next.key";
  refresh.publicKeys = keys_ / "release.pub";
  const auto before = Snapshot(server_);
  std::string message;
  EXPECT_EQ(ExitCodeOf([&] { publish::RefreshRelease(refresh); }, message),
            publish::kExitDataError);
  EXPECT_NE(message.find("--force-key"), std::string::npos) << message;
  EXPECT_EQ(Snapshot(server_), before);
  // The old key's manifest is not trusted by the new key alone.
  refresh.publicKeys.reset();
  EXPECT_EQ(ExitCodeOf([&] { publish::RefreshRelease(refresh); }, message),
            publish::kExitDataError);
  EXPECT_NE(message.find("is not one the given keys signed"), std::string::npos) << message;
  refresh.publicKeys = keys_ / "release.pub";
  refresh.forceKey = true;
  publish::RefreshRelease(refresh);
  EXPECT_EQ(PublishedManifest().serial, 4u);
}

TEST_F(RefreshReleaseTest, RefusesWithoutAManifestOrWithAGap) {
  std::string message;
  EXPECT_EQ(ExitCodeOf([&] { publish::RefreshRelease(Refresh(kFirstPublication)); }, message), 66);
  EXPECT_NE(message.find("publish a version first"), std::string::npos) << message;

  PublishThreeVersions();
  fs::remove(archive(2));
  const auto before = Snapshot(server_);
  EXPECT_EQ(ExitCodeOf([&] { publish::RefreshRelease(Refresh(kFirstPublication)); }, message), 65);
  EXPECT_NE(message.find("1.0.2/GameData.zip is missing"), std::string::npos) << message;
  EXPECT_EQ(Snapshot(server_), before);
}

}  // namespace
