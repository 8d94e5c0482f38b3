/*
 * Tests that release manifests and archive indexes read back exactly what they write, refuse any
 * deviation with an error message, verify only under a trusted Ed25519 key and before expiry, and
 * that release keys load only from resources that travel with the executable. SampleManifest
 * builds a three-archive chain, and Altered serializes it and makes one textual change, so each
 * refusal case differs from valid text in a single spot. Verification signs serialized text with
 * freshly generated keys and matches each refusal reason by substring. Key loading is tried both
 * on in-memory resources and on a zip archive opened through CFileSystem.
 */
#include "patch/release/release_manifest.h"

#include <gtest/gtest.h>

#include "patch/release/archive_index.h"
#include "patch/release/release_check.h"
#include "patch/release/release_signature.h"
#include "platform/signature.h"
#include "publish/archive_writer.h"
#include "support/memory_resources.h"
#include "support/temp_folder.h"
#include "ui/file_system.h"

namespace {

// A fixed clock lets expiry and timestamp formatting be checked without depending on when the test
// runs.
constexpr std::time_t kNow = 1'800'000'000;  // 2027-01-15

// Fills a digest field of the right or wrong width without computing a real hash.
std::string Hex(char digit, int length) {
  return std::string(static_cast<size_t>(length), digit);
}

// Published an hour before kNow and expiring a day after it, so the sample is current when
// verified at kNow.
ReleaseManifest SampleManifest() {
  ReleaseManifest manifest;
  manifest.product = "Korvantis";
  manifest.serial = 7;
  manifest.published = kNow - 3600;
  manifest.expires = kNow + 86400;
  manifest.version = PatchVersion::Make(1, 0, 3);
  manifest.oldest = PatchVersion::Make(1, 0, 1);
  // Sizes are 1000 + build, giving 1001, 1002 and 1003, so the lookup of 1.0.2 below expects 1002.
  for (std::uint32_t build = 1; build <= 3; ++build) {
    manifest.archives.push_back({PatchVersion::Make(1, 0, build),
                                 "1.0." + std::to_string(build) + "/GameData.zip", 1000 + build,
                                 Hex('a', 64), std::nullopt});
  }
  // Only the newest archive has an index, so the serialized text holds a single "size" : 99 for
  // the members case to extend.
  manifest.archives.back().index = ReleaseFile{"1.0.3/GameData.index.json", 99, Hex('f', 64)};
  manifest.patcher = ReleasePatcher{5678, Hex('b', 64), Hex('c', 32)};
  manifest.settings = ReleaseSettings{"patcherconfig.bin", Hex('d', 64)};
  manifest.deleteListSha256 = Hex('e', 64);
  return manifest;
}

// The sample's text with `from` replaced by `to` once.
std::string Altered(const std::string& from, const std::string& to) {
  // Each call starts from fresh, unaltered text. Only the first match is replaced: Hex('a', 64)
  // occurs once per archive, so only build 1's digest changes.
  std::string text = SerializeReleaseManifest(SampleManifest());
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(ReleaseManifest, ReadsBackWhatItWrites) {
  const std::string text = SerializeReleaseManifest(SampleManifest());
  std::string error;
  const auto manifest = ParseReleaseManifest(text, error);
  ASSERT_TRUE(manifest) << error;
  // Re-serializing must reproduce the exact text, so field order, spacing and number and time
  // formats are fixed.
  EXPECT_EQ(SerializeReleaseManifest(*manifest), text);
  EXPECT_EQ(manifest->ArchiveOf(PatchVersion::Make(1, 0, 2))->size, 1002u);
  EXPECT_EQ(manifest->ArchiveOf(PatchVersion::Make(1, 0, 4)), nullptr);
  // The published time is written as UTC text with a trailing Z, not as a number of seconds.
  EXPECT_NE(text.find("\"published\" : \"2027-01-15T07:00:00Z\""), std::string::npos) << text;

  // With the optional sections removed, the manifest must still parse, and they must come back
  // absent rather than defaulted.
  ReleaseManifest bare = SampleManifest();
  bare.patcher.reset();
  bare.settings.reset();
  bare.deleteListSha256.reset();
  const auto reread = ParseReleaseManifest(SerializeReleaseManifest(bare), error);
  ASSERT_TRUE(reread) << error;
  EXPECT_FALSE(reread->patcher || reread->settings || reread->deleteListSha256);
}

TEST(ReleaseManifest, RefusesAnythingNotStrictlyAManifest) {
  // Covers non-objects, wrong format, non-integer or negative serials, duplicate and unknown keys,
  // versions with suffixes or leading zeros, an oldest version above the current one, impossible
  // or wrongly shaped times, paths that climb out, are absolute, use backslashes or are not UTF-8,
  // control characters, a repeated archive version, digests with uppercase or the wrong width,
  // null where text is required, trailing text, oversize input and deep nesting.
  const std::string cases[] = {
      "",
      "[]",
      "{\"format\": 1}",
      Altered("\"format\" : 1", "\"format\" : 2"),
      Altered("\"serial\" : 7", "\"serial\" : -7"),
      Altered("\"serial\" : 7", "\"serial\" : 7.5"),
      Altered("\"serial\" : 7", "\"serial\" : \"7\""),
      Altered("\"serial\" : 7", "\"serial\" : 7, \"serial\" : 8"),
      Altered("\"serial\" : 7", "\"serial\" : 7, \"extra\" : 1"),
      Altered("\"version\" : \"1.0.3\"", "\"version\" : \"1.0.3x\""),
      Altered("\"version\" : \"1.0.3\"", "\"version\" : \"01.0.3\""),
      Altered("\"oldest\" : \"1.0.1\"", "\"oldest\" : \"1.0.9\""),
      Altered("2027-01-16T08:00:00Z", "2027-02-30T08:00:00Z"),
      Altered("2027-01-16T08:00:00Z", "2027-01-16 08:00:00"),
      Altered("\"path\" : \"1.0.1/GameData.zip\"", "\"path\" : \"../GameData.zip\""),
      Altered("\"path\" : \"1.0.1/GameData.zip\"", "\"path\" : \"/etc/GameData.zip\""),
      Altered("\"path\" : \"1.0.1/GameData.zip\"", "\"path\" : \"1.0.1\\\\GameData.zip\""),
      Altered("\"path\" : \"1.0.1/GameData.zip\"", "\"path\" : \"1.0.1/\xff.zip\""),
      Altered("\"product\" : \"Korvantis\"", "\"product\" : \"Korv\\u0001\""),
      Altered("\"version\" : \"1.0.2\"", "\"version\" : \"1.0.1\""),
      Altered(Hex('a', 64), Hex('A', 64)),
      Altered(Hex('a', 64), Hex('a', 63)),
      Altered(Hex('c', 32), Hex('c', 64)),
      Altered("\"sha256\" : \"" + Hex('e', 64) + "\"", "\"sha256\" : null"),
      Altered("\"1.0.3/GameData.index.json\"", "\"../GameData.index.json\""),
      Altered("\"size\" : 99", "\"size\" : 99, \"members\" : 1"),
      SerializeReleaseManifest(SampleManifest()) + "{}",
      std::string(kMaxReleaseManifestBytes + 1, ' '),
      std::string(5000, '[') + std::string(5000, ']'),  // beyond the reader's nesting limit
  };
  // Each case must both fail and leave a reason behind.
  for (const std::string& text : cases) {
    std::string error;
    EXPECT_FALSE(ParseReleaseManifest(text, error)) << text.substr(0, 400);
    EXPECT_FALSE(error.empty());
  }
}

// The first member's 0xFFFFFFFF is the largest 32-bit value, so the refused 4294967296 is exactly
// one past it; the second name is UTF-8 given as raw bytes.
TEST(ArchiveIndex, ReadsBackWhatItWritesAndNothingElse) {
  ArchiveIndex index{"1.0.2/GameData.zip",
                     {{"Data/Maps/level1.map", 5000, Hex('a', 64), 0xFFFFFFFF, 8, 42, 0},
                      {"Donn\xC3\xA9"
                       "es/x.bin",
                       0, Hex('b', 64), 0, 0, 0, 88}}};
  IndexedMember large{"Data/big.pak", 90000, Hex('c', 64), 7, 8, 30000, 200};
  // A header of 900 fits inside a 31000-byte block file; the cases below show it must be above
  // zero and at most that size, so 31001 is refused.
  large.blocks = BlockCopy{"1.0.2/blocks/Data_big.pak.zck", 31000, Hex('d', 64), 900, Hex('e', 64)};
  index.members.push_back(large);
  const std::string text = SerializeArchiveIndex(index);
  std::string error;
  const auto reread = ParseArchiveIndex(text, error);
  ASSERT_TRUE(reread) << error;
  EXPECT_EQ(*reread, index);
  // This JSON is compact, with no spaces around colons, unlike the manifest's " : " form, so the
  // patterns differ from Altered's.
  const auto altered = [&](const std::string& from, const std::string& to) {
    std::string copy = text;
    const size_t at = copy.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return copy.replace(at, from.size(), to);
  };
  const std::string refused[] = {
      "",
      altered("\"format\":1", "\"format\":2"),
      altered("\"crc32\":4294967295", "\"crc32\":4294967296"),
      altered("\"method\":8", "\"method\":65536"),
      altered("\"offset\":0", "\"offset\":-1"),
      altered("\"offset\":0", "\"offset\":0,\"more\":1"),
      altered("\"1.0.2/GameData.zip\"", "\"/GameData.zip\""),
      altered("\"Data/Maps/level1.map\"", "\"\""),
      altered(Hex('a', 64), Hex('a', 62)),
      altered("\"headerSize\":900", "\"headerSize\":0"),
      altered("\"headerSize\":900", "\"headerSize\":31001"),
      altered("\"headerSize\":900", "\"headerSize\":900,\"level\":3"),
      altered("\"1.0.2/blocks/Data_big.pak.zck\"", "\"../Data_big.pak.zck\""),
      altered(Hex('e', 64), Hex('e', 63)),
      std::string(kMaxArchiveIndexBytes + 1, ' '),
  };
  for (const std::string& bad : refused) {
    EXPECT_FALSE(ParseArchiveIndex(bad, error)) << bad.substr(0, 300);
    EXPECT_FALSE(error.empty());
  }
}

// The trusted list holds the other key first, so accepting a signature by the second key shows
// that any listed key may verify.
TEST(ReleaseManifest, VerifiedOnlyWhenSignedByATrustedKeyAndCurrent) {
  const auto key = platform::GenerateEd25519KeyPair();
  const auto other = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(key && other);
  const auto trusted = platform::ReadEd25519PublicKeys(other->publicPem + key->publicPem);
  ASSERT_TRUE(trusted);
  // value() throws if signing fails, ending the test instead of producing an empty signature.
  auto sign = [](const std::string& pem, const std::string& text) {
    return FormatReleaseSignature(platform::SignEd25519(pem, text).value());
  };
  const std::string json = SerializeReleaseManifest(SampleManifest());
  ReleaseManifest expired = SampleManifest();
  // An expiry equal to the verification time already counts as expired.
  expired.expires = kNow;
  const std::string expiredJson = SerializeReleaseManifest(expired);
  const auto stranger = platform::GenerateEd25519KeyPair();

  struct Case {
    const char* name;
    std::string json;
    std::string signature;
    const char* product;
    // The refusal is matched as a substring of the reason text.
    const char* refusal;  // null: accepted
  } cases[] = {
      {"signed by the second key", json, sign(key->privatePem, json), "Korvantis", nullptr},
      {"unknown key", json, sign(stranger->privatePem, json), "Korvantis", "matches no"},
      {"one byte changed", json + " ", sign(key->privatePem, json), "Korvantis", "matches no"},
      {"no signature", json, "", "Korvantis", "holds no signature"},
      {"signature too short", json, platform::Base64Encode("short") + "\n", "Korvantis",
       "holds no signature"},
      {"expired", expiredJson, sign(key->privatePem, expiredJson), "Korvantis", "expired on"},
      {"another product", json, sign(key->privatePem, json), "Other", "a release of Korvantis"},
      {"signed but unreadable", "{}", sign(key->privatePem, "{}"), "Korvantis", "unreadable"},
  };
  // Passing kNow judges expiry against the fixed clock rather than the system time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string refusal;
    const auto manifest =
        VerifyReleaseManifest(*trusted, c.json, c.signature, c.product, kNow, refusal);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(manifest) << refusal;
      EXPECT_EQ(manifest->serial, 7u);
    } else {
      EXPECT_FALSE(manifest);
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
  }
}

// The keys come only with the executable's own resources; a damaged key file refuses every
// release rather than letting them through unverified.
TEST(ReleaseKeys, TrustedOnlyFromResourcesThatTravelWithTheExecutable) {
  // No keys means releases go unverified, while an empty list means every release is refused; the
  // damaged file must give the empty list, never nothing.
  const auto key = platform::GenerateEd25519KeyPair().value();
  struct Case {
    const char* name;
    std::optional<std::string> member;
    bool travels;
    std::optional<std::size_t> keys;  // nothing: releases are not verified
  } cases[] = {
      {"no key file", std::nullopt, true, std::nullopt},
      {"a key file", key.publicPem, true, 1},
      {"two keys", key.publicPem + key.publicPem, true, 2},
      {"a key file in the game folder's loose resources", key.publicPem, false, std::nullopt},
      {"a damaged key file", std::string("-----BEGIN PUBLIC KEY-----\nAAAA\n"), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::MemoryResources resources;
    // Loose resources in the game folder are ignored even when they hold a valid key.
    resources.travelsWithExecutable = c.travels;
    if (c.member) resources.files["release.pub"] = *c.member;
    const auto keys = ReadReleaseKeys(resources);
    ASSERT_EQ(keys.has_value(), c.keys.has_value());
    if (keys) {
      EXPECT_EQ(keys->size(), *c.keys);
    }
  }
}

// A key file that is there but cannot be read trusts nothing: no key, so every release is refused,
// never a fall-back to not verifying.
TEST(ReleaseKeys, AKeyFileThatCannotBeReadLeavesNoKey) {
  testing_support::TempWorkingFolder folder;
  const auto key = platform::GenerateEd25519KeyPair().value();
  const std::string linked = publish::BuildZipArchive({{"release.pub", key.publicPem, 99}});
  CFileSystem resources;
  // Init must succeed, so the empty result comes from the unreadable member rather than from
  // failing to open the resources.
  ASSERT_TRUE(resources.Init("missing", linked));
  const auto keys = ReadReleaseKeys(resources);
  ASSERT_TRUE(keys);
  EXPECT_TRUE(keys->empty());
}

}  // namespace
