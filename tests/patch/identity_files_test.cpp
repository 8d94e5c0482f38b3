/*
 * Tests the identity-file helpers: reading "major.minor.build" text into a PatchVersion, telling a
 * spelled-out 0.0.0 apart, ordering versions and stepping to the next build, and printing
 * versions. It also covers staging and committing PATCH.ID and refreshing the version label. The
 * helpers that report status or change the label work on a CPatchProcess built over a
 * ScriptedUiHost inside a temporary working folder.
 */
#include "patch/identity_files.h"

#include <gtest/gtest.h>

#include "app/patch_process.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

TEST(IdentityFiles, ReadThreeNumbersAndIgnoreWhatFollows) {
  // 296 nines is far beyond 32 bits, and the text is too long to fit any fixed buffer of ordinary
  // size.
  const std::string manyNines = "1.0." + std::string(296, '9');
  // A default PatchVersion marks unreadable text. Major keeps its low 16 bits (65537 gives 1), and
  // "-1" fills a field with ones (0xFFFF for minor, 0xFFFFFFFF for build).
  struct Case {
    std::string text;
    PatchVersion expected;
  } cases[] = {
      {"1.2.305", PatchVersion::Make(1, 2, 305)},
      {"1.2.305\r\n", PatchVersion::Make(1, 2, 305)},
      {"1.2", {}},
      {"1.2.3.4", {}},
      {"", {}},
      {"a.b.c", {}},
      {"65537.3.4294967295", PatchVersion::Make(1, 3, 0xFFFFFFFF)},  // low 16 bits of major
      // A number beyond 32 bits makes the version unreadable rather than wrap to a small one.
      {"1.0.4294967296", {}},
      {"4294967296.0.1", {}},
      {manyNines, {}},
      {"1.-1.-1", PatchVersion::Make(1, 0xFFFF, 0xFFFFFFFF)},
  };
  for (const auto& c : cases) {
    // The trace is cut to 40 characters so the 300-character case stays readable.
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(ParseIdVersion(c.text), c.expected);
  }
}

// 0.0.0 written out is a version (the oldest patchable: every one); text that merely reads as
// 0.0.0 is none.
TEST(IdentityFiles, ZeroVersionOnlyWhenSpelledOut) {
  testing_support::TempWorkingFolder folder;
  const struct {
    const char* text;
    bool zero;
  } cases[] = {{"0.0.0", true}, {"0.00.0\r\n", true},   {"0.0.1", false},
               {"0.0", false},  {"a.b.c", false},       {"0.0.x", false},
               {"", false},     {"<html>0.0.0", false}, {"0.0.0.0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFile("start.id", c.text);
    EXPECT_EQ(HoldsZeroVersion(L"start.id"), c.zero);
  }
  // A missing file holds no zero version.
  EXPECT_FALSE(HoldsZeroVersion(L"missing.id"));
}

TEST(IdentityFiles, VersionsOrderByTheSignedHighPartFirst) {
  EXPECT_LT(PatchVersion::Make(1, 0, 5), PatchVersion::Make(1, 1, 0));
  // Build numbers compare unsigned, since 0xFFFFFFFF sorts above 4. The high part compares signed,
  // since major 0x8000 sorts below major 1.
  EXPECT_LT(PatchVersion::Make(1, 0, 4), PatchVersion::Make(1, 0, 0xFFFFFFFF));
  EXPECT_LT(PatchVersion::Make(0x8000, 0, 0), PatchVersion::Make(1, 0, 0));  // negative high part
  // NextBuild wraps 0xFFFFFFFF to 0 and keeps major and minor unchanged.
  EXPECT_EQ(PatchVersion::Make(1, 2, 0xFFFFFFFF).NextBuild(), PatchVersion::Make(1, 2, 0));
}

TEST(IdentityFiles, TextFormShowsLargeValuesSigned) {
  EXPECT_EQ(VersionText(PatchVersion::Make(1, 2, 305)), "1.2.305");
  // Minor 40000 printed as signed 16 bits is 40000 - 65536 = -25536; build 3,000,000,000 as signed
  // 32 bits is -1,294,967,296.
  EXPECT_EQ(VersionText(PatchVersion::Make(1, 40000, 3000000000U)), "1.-25536.-1294967296");
  EXPECT_EQ(VersionLabel(PatchVersion::Make(0, 0, 0)), L"Ver : 0.0.0");
}

TEST(IdentityFiles, InstalledVersionIsReplacedWholeAndTheLabelFollows) {
  testing_support::TempWorkingFolder folder;
  testing_support::ScriptedUiHost host;
  CPatchProcess app(host);
  // With no identity file the result is the default version, and status id 0xFFFF means no status
  // message was set.
  EXPECT_EQ(ReadIdVersion(app, L"patch.id"), PatchVersion{});
  EXPECT_EQ(app.statusMessageId(), 0xFFFF);  // nothing read: no status

  WriteFile("PATCH.ID", "1.0.10 and a long tail that must disappear");
  {
    auto staged = StageInstalledVersion(PatchVersion::Make(1, 0, 11));
    ASSERT_TRUE(staged);
    // Staging alone leaves the file as it was; only Commit replaces it, and the long tail goes
    // with it.
    EXPECT_EQ(ReadFile("PATCH.ID"), "1.0.10 and a long tail that must disappear");
    ASSERT_TRUE(staged->Commit());
  }
  EXPECT_EQ(ReadFile("PATCH.ID"), "1.0.11");
  EXPECT_EQ(ReadIdVersion(app, L"patch.id"), PatchVersion::Make(1, 0, 11));
  EXPECT_EQ(app.statusMessageId(), 34);

  app.installedVersion = PatchVersion::Make(1, 0, 11).value;
  // The label already shows 1.0.11, so a refresh changes nothing and returns false.
  EXPECT_FALSE(RefreshVersionLabel(app));
  {
    // Dropped uncommitted, a staged identity leaves nothing behind.
    auto dropped = StageInstalledVersion(PatchVersion::Make(1, 0, 13));
    ASSERT_TRUE(dropped);
  }
  ASSERT_TRUE(StageInstalledVersion(PatchVersion::Make(1, 0, 12))->Commit());
  // Exactly one entry in the folder shows that neither the dropped stage nor the commit left a
  // temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            1);
  // The file now reads 1.0.12, so the refresh changes the label and returns true.
  EXPECT_TRUE(RefreshVersionLabel(app));
  EXPECT_EQ(app.versionText(), L"Ver : 1.0.12");
}

}  // namespace
