// patcher-publish as an operator's script runs it: exit codes, standard output and the messages
// on standard error.

#include <gtest/gtest.h>

#include <map>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

class PatcherPublishTest : public testing::Test {
 protected:
  // The exit code plus everything the program wrote to standard output and standard error.
  struct Result {
    int code;
    std::string out;
    std::string err;
  };

  // The program name becomes the first argument; both streams go to files in the temporary folder
  // and are read only after Wait returns.
  Result Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "patcher-publish");
    const fs::path out = folder_.path() / "stdout";
    const fs::path err = folder_.path() / "stderr";
    testing_support::ChildProcess program(PATCHER_PUBLISH_PATH, arguments,
                                          {.output = out, .error = err});
    const int code = program.Wait();
    return {code, ReadFile(out), ReadFile(err)};
  }

  std::string Path(const char* name) const { return (folder_.path() / name).string(); }

  // Publishes `version` into "www" from the tree "v<version>" to "v<next>": each version adds a
  // file.
  void Publish(int build) {
    // Build 1 starts from an empty "none" tree; each new tree is a copy of the previous one plus
    // one file, so it holds every earlier file.
    const std::string previous = build == 1 ? "none" : "v" + std::to_string(build - 1);
    const std::string next = "v" + std::to_string(build);
    fs::create_directories(folder_.path() / previous);
    fs::copy(folder_.path() / previous, folder_.path() / next, fs::copy_options::recursive);
    WriteFile(folder_.path() / next / ("file" + std::to_string(build) + ".txt"), next);
    const std::string version = "1.0." + std::to_string(build);
    const Result result =
        Run({"release", "--server", Path("www"), "--from", Path(previous.c_str()), "--to",
             Path(next.c_str()), "--version", version, "--key", Path("keys/release.key")});
    // A failure here ends only this helper, not the calling test.
    ASSERT_EQ(result.code, 0) << result.err;
  }
  Result Mirror(const char* target) {
    return Run({"mirror", "--from", Path("www"), "--to", Path(target), "--pub",
                Path("keys/release.pub")});
  }
  Result Verify(const char* root) {
    return Run({"verify", "--server", Path(root), "--pub", Path("keys/release.pub")});
  }
  // Every file below `root` with its content.
  std::map<std::string, std::string> Contents(const char* root) const {
    std::map<std::string, std::string> contents;
    if (!fs::exists(folder_.path() / root)) return contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path() / root)) {
      if (entry.is_regular_file()) {
        contents[entry.path().lexically_relative(folder_.path() / root).string()] =
            ReadFile(entry.path());
      }
    }
    return contents;
  }

  testing_support::TempWorkingFolder folder_;
};

TEST_F(PatcherPublishTest, BadUsageShowsTheSynopsis) {
  // Covers a missing command or arguments, a two-part version, a zero expiry, both block options
  // together, an unknown or repeated option, two server sources at once, a missing --server, --to
  // or --pub, and a mirror onto itself.
  const std::vector<std::vector<std::string>> usages = {
      {},
      {"publish"},
      {"keygen"},
      {"release", "--server", "www"},
      {"release", "--server", "www", "--from", "a", "--to", "b", "--version", "1.0", "--key", "k"},
      {"release", "--server", "www", "--from", "a", "--to", "b", "--version", "1.0.1", "--key", "k",
       "--expires", "0"},
      {"release", "--server", "www", "--from", "a", "--to", "b", "--version", "1.0.1", "--key", "k",
       "--block-threshold", "1048576", "--no-block-copies"},
      {"verify", "--server", "www", "--pub", "p", "--bogus", "x"},
      {"verify", "--server", "www", "--server", "www", "--pub", "p"},
      {"verify", "--server", "www", "--url", "http://127.0.0.1:1", "--pub", "p"},
      {"verify", "--pub", "p"},
      {"mirror", "--from", "www", "--to", "copy"},
      {"mirror", "--from", "www", "--pub", "p"},
      {"mirror", "--from", ".", "--to", ".", "--pub", "p"},
  };
  for (const auto& arguments : usages) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Result result = Run(arguments);
    // Each usage error exits with 64 and prints the prefixed message followed by the synopsis.
    EXPECT_EQ(result.code, 64);
    EXPECT_TRUE(result.err.starts_with("patcher-publish: ")) << result.err;
    EXPECT_NE(result.err.find("Usage: patcher-publish keygen DIR"), std::string::npos);
  }
  // Help goes to standard output, exits with 0, and names each command, the delete list and the
  // exit status section.
  const Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"keygen", "release", "verify", "mirror", "--delete-list", "*Exit status*"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST_F(PatcherPublishTest, AnOperatorsRound) {
  ASSERT_EQ(Run({"keygen", Path("keys")}).code, 0);
  // A second keygen into the same folder exits with 73 and names the existing key.
  const Result again = Run({"keygen", Path("keys")});
  EXPECT_EQ(again.code, 73);
  EXPECT_NE(again.err.find("release.key exists already"), std::string::npos) << again.err;

  WriteFile(folder_.path() / "v1/readme.txt", "one");
  WriteFile(folder_.path() / "v1/gone.txt", "deleted in 1.0.2");
  WriteFile(folder_.path() / "v2/readme.txt", "two");
  fs::create_directories(folder_.path() / "none");
  fs::create_directories(folder_.path() / "www");
  const auto release = [&](const char* from, const char* to, const char* version) {
    return Run({"release", "--server", Path("www"), "--from", Path(from), "--to", Path(to),
                "--version", version, "--key", Path("keys/release.key")});
  };
  const Result first = release("none", "v1", "1.0.1");
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.out.find("published 1.0.1 (serial 1)"), std::string::npos) << first.out;
  const Result second = release("v1", "v2", "1.0.2");
  EXPECT_EQ(second.code, 0) << second.err;
  // The second release lists the deleted file on its own indented line.
  EXPECT_NE(second.out.find("deleted in 1.0.2"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("\n  gone.txt\n"), std::string::npos) << second.out;
  // Publishing the same version again exits with 65 and this exact message on standard error.
  const Result repeated = release("v1", "v2", "1.0.2");
  EXPECT_EQ(repeated.code, 65);
  EXPECT_EQ(repeated.err,
            "patcher-publish: 1.0.2 is not above the server's newest version 1.0.2\n");

  const Result verified =
      Run({"verify", "--server", Path("www"), "--pub", Path("keys/release.pub")});
  EXPECT_EQ(verified.code, 0) << verified.err;
  EXPECT_NE(verified.out.find("chain: 1.0.1 1.0.2\n"), std::string::npos) << verified.out;
  // The published id now disagrees with the manifest, so verify exits with 1 and names the
  // conflict.
  WriteFile(folder_.path() / "www/kv/patch.id", "1.0.1");
  const Result faulty = Run({"verify", "--server", Path("www"), "--pub", Path("keys/release.pub")});
  EXPECT_EQ(faulty.code, 1);
  EXPECT_NE(faulty.err.find("patcher-publish: "), std::string::npos);
  EXPECT_NE(faulty.err.find("patch.id says 1.0.1"), std::string::npos) << faulty.err;
}

// A mirror is filled from a release that verifies, into an empty folder or over an older copy,
// and then serves the same release; a source that does not verify is not spread.
TEST_F(PatcherPublishTest, MirrorsCopyAVerifiedRelease) {
  ASSERT_EQ(Run({"keygen", Path("keys")}).code, 0);
  fs::create_directories(folder_.path() / "www");
  Publish(1);
  const Result first = Mirror("mirror");
  ASSERT_EQ(first.code, 0) << first.err;
  // "old" stays at 1.0.1 for the rollback attempt further down.
  ASSERT_EQ(Mirror("old").code, 0);
  EXPECT_NE(first.out.find("release 1.0.1 verified\n"), std::string::npos) << first.out;
  // Into an empty folder nothing is already there.
  EXPECT_NE(first.out.find(" copied, 0 already there\n"), std::string::npos) << first.out;
  EXPECT_EQ(Verify("mirror").code, 0);

  Publish(2);
  // A leftover publishing file in the source; erasing it from the expected contents checks that
  // the mirror does not copy it.
  WriteFile(folder_.path() / "www/kv/.release.json.publishing-abc123", "a publication's leftover");
  const Result update = Mirror("mirror");
  ASSERT_EQ(update.code, 0) << update.err;
  // The first version's archive and index, and start.id, are there already.
  EXPECT_NE(update.out.find(", 3 already there\n"), std::string::npos) << update.out;
  const Result verified = Verify("mirror");
  EXPECT_EQ(verified.code, 0) << verified.err;
  EXPECT_NE(verified.out.find("chain: 1.0.1 1.0.2\n"), std::string::npos) << verified.out;
  auto served = Contents("www");
  served.erase("kv/.release.json.publishing-abc123");
  EXPECT_EQ(Contents("mirror"), served);
  // A third mirror of an unchanged source copies nothing.
  const Result again = Mirror("mirror");
  EXPECT_NE(again.out.find(": 0 files copied, "), std::string::npos) << again.out;
  // An older release, valid as it is, never rolls a mirror back.
  const auto current = Contents("mirror");
  // "old" verifies on its own, but its serial 1 is below the mirror's serial 2, so the mirror is
  // refused with 65 and its contents stay as they were.
  const Result rollback = Run({"mirror", "--from", Path("old"), "--to", Path("mirror"), "--pub",
                               Path("keys/release.pub")});
  EXPECT_EQ(rollback.code, 65);
  EXPECT_NE(rollback.err.find("the target serves a later release (serial 2) than the source "
                              "(serial 1)"),
            std::string::npos)
      << rollback.err;
  EXPECT_EQ(Contents("mirror"), current);

  // Each case names the source file to overwrite, its new bytes and the text the refusal must
  // contain.
  const struct {
    const char* name;
    const char* file;
    const char* bytes;
    const char* fault;
  } broken[] = {
      {"a changed archive", "www/patch/1.0.2/GameData.zip", "not the archive",
       "GameData.zip has 15 bytes"},
      {"ids that disagree with the manifest", "www/kv/patch.id", "1.0.1", "patch.id says 1.0.1"},
      {"a manifest signed by no trusted key", "www/kv/release.sig", "bogus", "release.sig"},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    const auto before = Contents("www");
    WriteFile(folder_.path() / c.file, c.bytes);
    const auto mirrored = Contents("mirror");
    // Both an empty target and the existing mirror are refused, and neither gets a single file.
    for (const char* target : {"fresh", "mirror"}) {
      const Result refused = Mirror(target);
      EXPECT_EQ(refused.code, 65);
      EXPECT_TRUE(refused.err.starts_with("patcher-publish: the source does not verify, nothing "
                                          "was copied: "))
          << refused.err;
      EXPECT_NE(refused.err.find(c.fault), std::string::npos) << refused.err;
    }
    EXPECT_TRUE(Contents("fresh").empty());
    EXPECT_EQ(Contents("mirror"), mirrored);
    // The source file gets its bytes back from the snapshot, keyed by its path relative to "www",
    // before the next case.
    WriteFile(folder_.path() / c.file, before.at(fs::path(c.file).lexically_relative("www")));
  }
}

}  // namespace
