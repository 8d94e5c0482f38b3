#include "publish/release_verifier.h"

#include <gtest/gtest.h>

#include <functional>

#include "patch/release/archive_index.h"
#include "patch/release/release_signature.h"
#include "platform/digest.h"
#include "platform/signature.h"
#include "publish/publish_fixture.h"
#include "support/test_http_server.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kDay;
using testing_support::kFirstPublication;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::time_t kAfterThirdPublication = kFirstPublication + 3 * kDay;

class VerifyReleaseTest : public testing_support::PublishFixture {
 protected:
  VerifyReleaseTest() { PublishThreeVersions(); }

  // Signs `manifest` with the release key and serves it.
  void SignServed(const ReleaseManifest& manifest) const {
    const std::string json = SerializeReleaseManifest(manifest);
    const auto signature = platform::SignEd25519(ReadFile(keys_ / "release.key"), json);
    WriteFile(check() / "release.json", json);
    WriteFile(check() / "release.sig", FormatReleaseSignature(*signature));
  }

  // Changes the byte at `offset` of the file, keeping its size.
  static void FlipByte(const fs::path& path, std::size_t offset) {
    std::string bytes = ReadFile(path);
    bytes.at(offset) = static_cast<char>(bytes.at(offset) ^ 0x01);
    WriteFile(path, bytes);
  }
};

TEST_F(VerifyReleaseTest, EveryFaultIsNamed) {
  struct Case {
    const char* name;
    std::function<void()> tamper;
    std::string fault;
    std::time_t now = kAfterThirdPublication;
  } cases[] = {
      {"one byte of an archive", [&] { FlipByte(archive(2), 40); },
       "1.0.2/GameData.zip differs from the manifest (SHA-256)"},
      {"an archive's index", [&] { FlipByte(server_ / "patch/1.0.2/GameData.index.json", 20); },
       "1.0.2/GameData.index.json differs from the manifest (SHA-256)"},
      {"a signed index that does not describe its archive",
       [&] {
         const fs::path path = server_ / "patch/1.0.2/GameData.index.json";
         std::string fault;
         auto index = ParseArchiveIndex(ReadFile(path), fault).value();
         index.members.front().offset += 1;
         WriteFile(path, SerializeArchiveIndex(index));
         ReleaseManifest manifest = PublishedManifest();
         ReleaseArchive& entry = manifest.archives[1];
         entry.index->size = fs::file_size(path);
         entry.index->sha256 = *platform::FileDigestHex(path, platform::DigestKind::kSha256);
         SignServed(manifest);
       },
       "1.0.2/GameData.index.json does not describe 1.0.2/GameData.zip as it is"},
      {"a truncated archive", [&] { fs::resize_file(archive(3), 10); },
       "1.0.3/GameData.zip has 10 bytes, the manifest says"},
      {"a missing archive in the middle", [&] { fs::remove(archive(2)); },
       "1.0.2/GameData.zip is missing"},
      {"patch.id", [&] { WriteFile(check() / "patch.id", "1.0.4"); },
       "patch.id says 1.0.4, the manifest's \"version\" is 1.0.3"},
      {"start.id", [&] { WriteFile(check() / "start.id", "1.0.2"); },
       "start.id says 1.0.2, the manifest's \"oldest\" is 1.0.1"},
      {"release.json changed without signing it again",
       [&] {
         std::string json = ReadFile(check() / "release.json");
         json.replace(json.find("\"serial\" : 3"), 12, "\"serial\" : 9");
         WriteFile(check() / "release.json", json);
       },
       "the signature of \"release.json\" matches no release key"},
      {"release.json signed by another key",
       [&] {
         const auto other = platform::GenerateEd25519KeyPair();
         const auto signature =
             platform::SignEd25519(other->privatePem, ReadFile(check() / "release.json"));
         WriteFile(check() / "release.sig", FormatReleaseSignature(*signature));
       },
       "matches no release key"},
      {"Patcher.exe", [&] { FlipByte(check() / "Patcher.exe", 3); },
       "Patcher.exe differs from the manifest (SHA-256)"},
      {"patcher.id", [&] { WriteFile(check() / "patcher.id", std::string(32, '0')); },
       "patcher.id does not hold the MD5 digest of"},
      {"the settings", [&] { FlipByte(check() / "patcherconfig.bin", 0); },
       "patcherconfig.bin differs from the manifest (SHA-256)"},
      {"settings grown", [&] { WriteFile(check() / "patcherconfig.bin", std::string(4096, 'x')); },
       "patcherconfig.bin has 4096 bytes, the manifest says"},
      {"a patcher without the key, with its digests signed",
       [&] {
         // What a publisher that signs whatever it is given would have made of it.
         testing_support::WritePatcher(check() / "Patcher.exe", "");
         const auto sha256 =
             platform::FileDigestHex(check() / "Patcher.exe", platform::DigestKind::kSha256);
         const auto md5 =
             platform::FileDigestHex(check() / "Patcher.exe", platform::DigestKind::kMd5);
         ReleaseManifest manifest = PublishedManifest();
         manifest.patcher = ReleasePatcher{fs::file_size(check() / "Patcher.exe"), *sha256, *md5};
         WriteFile(check() / "patcher.id", *md5);
         SignServed(manifest);
       },
       "does not carry the key that signs this release"},
      {"the deletion list", [&] { WriteFile(check() / "delete.txt", "Data/new.bin\r\n"); },
       "delete.txt differs from the manifest (SHA-256)"},
      {"a deletion list the manifest does not name",
       [&] {
         fs::remove_all(server_);
         fs::create_directories(server_);
         publish::PublishRelease(Request(empty_, treeA_, 1));
         WriteFile(check() / "delete.txt", "readme.txt\r\n");
       },
       "delete.txt is served but the manifest does not name it"},
      {"an expired manifest", [] {}, "\"release.json\" expired on 2027-03-03T00:00:00Z",
       kFirstPublication + 2 * kDay + 90 * kDay},
  };
  const auto published = testing_support::Snapshot(server_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.tamper();
    std::string output;
    std::string fault;
    EXPECT_EQ(Verify(c.now, output, fault), 1);
    EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
    // Put the published files back for the next case.
    fs::remove_all(server_);
    for (const auto& [name, bytes] : published) WriteFile(server_ / name, bytes);
  }
  std::string output;
  std::string fault;
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault), 0) << fault;
}

TEST_F(VerifyReleaseTest, AnyKeyOfThePublicKeyFileMaySign) {
  // During a key's rotation the patcher carries the old and the new key.
  const auto next = platform::GenerateEd25519KeyPair();
  const fs::path both = folder_.path() / "both.pub";
  WriteFile(both, next->publicPem + ReadFile(keys_ / "release.pub"));
  std::string output;
  std::string fault;
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault, both), 0) << fault;

  WriteFile(folder_.path() / "next.key", next->privatePem);
  fs::permissions(folder_.path() / "next.key", fs::perms::owner_read | fs::perms::owner_write);
  publish::ReleaseRequest signedWithTheNewKey = Request(treeC_, treeA_, 4);
  signedWithTheNewKey.privateKey = folder_.path() / "next.key";
  signedWithTheNewKey.publicKeys = both;
  testing_support::WritePatcher(patcher_, ReadFile(both));
  signedWithTheNewKey.patcher = patcher_;
  publish::PublishRelease(signedWithTheNewKey);
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault, both), 0) << fault;
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault), 1);
  EXPECT_NE(fault.find("matches no release key"), std::string::npos) << fault;

  // Moving the same release to the new key, without a new version.
  publish::RefreshRequest refresh;
  refresh.webRoot = server_;
  refresh.privateKey = folder_.path() / "next.key";
  refresh.publicKeys = both;
  refresh.now = kAfterThirdPublication;
  publish::RefreshRelease(refresh);
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault, both), 0) << fault;
  WriteFile(folder_.path() / "next.pub", next->publicPem);
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault, folder_.path() / "next.pub"), 0) << fault;
}

TEST_F(VerifyReleaseTest, AKeyFileThatCannotBeReadIsNoVerificationFault) {
  WriteFile(folder_.path() / "garbage.pub", "not a key");
  std::string output;
  std::string fault;
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault, folder_.path() / "missing.pub"), 66);
  EXPECT_EQ(Verify(kAfterThirdPublication, output, fault, folder_.path() / "garbage.pub"), 65);
}

// Over HTTP, as players are served: the content is checked as in the folder, bounded, and the
// check folder's caching too (this test server sends no Cache-Control at all).
TEST_F(VerifyReleaseTest, AServedReleaseIsCheckedOverHttpAsAPatcherSeesIt) {
  testing_support::TestHttpServer http(server_);
  const std::string url = "http://127.0.0.1:" + std::to_string(http.port());
  const auto verifyUrl = [&](std::string& output, std::string& fault) {
    publish::VerifyRequest request;
    request.url = url;
    request.publicKeys = keys_ / "release.pub";
    request.now = kAfterThirdPublication;
    std::ostringstream lines;
    const int code = ExitCodeOf([&] { publish::VerifyRelease(request, lines); }, fault);
    output = lines.str();
    return code;
  };
  std::string output;
  std::string fault;
  EXPECT_EQ(verifyUrl(output, fault), 1);
  EXPECT_NE(output.find("release 1.0.3 verified"), std::string::npos) << output;
  EXPECT_NE(fault.find(" is served with Cache-Control \"\": caches may keep"), std::string::npos)
      << fault;

  http.SetFault("/kv/release.json", {.status = 200, .body = std::string(5 << 20, ' ')});
  EXPECT_EQ(verifyUrl(output, fault), 1);
  EXPECT_NE(fault.find("sends more than the 4194304 bytes"), std::string::npos) << fault;
  http.ClearFaults();

  FlipByte(archive(2), 40);
  EXPECT_EQ(verifyUrl(output, fault), 1);
  EXPECT_NE(fault.find("1.0.2/GameData.zip differs from the manifest (SHA-256)"), std::string::npos)
      << fault;
}

}  // namespace
