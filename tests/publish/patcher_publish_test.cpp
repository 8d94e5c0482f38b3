// patcher-publish as an operator's script runs it: exit codes, standard output and the messages
// on standard error.

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

class PatcherPublishTest : public testing::Test {
 protected:
  struct Result {
    int code;
    std::string out;
    std::string err;
  };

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

  testing_support::TempWorkingFolder folder_;
};

TEST_F(PatcherPublishTest, BadUsageShowsTheSynopsis) {
  const std::vector<std::vector<std::string>> usages = {
      {},
      {"publish"},
      {"keygen"},
      {"release", "--server", "www"},
      {"release", "--server", "www", "--from", "a", "--to", "b", "--version", "1.0", "--key", "k"},
      {"release", "--server", "www", "--from", "a", "--to", "b", "--version", "1.0.1", "--key", "k",
       "--expires", "0"},
      {"verify", "--server", "www", "--pub", "p", "--bogus", "x"},
      {"verify", "--server", "www", "--server", "www", "--pub", "p"},
      {"verify", "--server", "www", "--url", "http://127.0.0.1:1", "--pub", "p"},
      {"verify", "--pub", "p"},
  };
  for (const auto& arguments : usages) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Result result = Run(arguments);
    EXPECT_EQ(result.code, 64);
    EXPECT_TRUE(result.err.starts_with("patcher-publish: ")) << result.err;
    EXPECT_NE(result.err.find("Usage: patcher-publish keygen DIR"), std::string::npos);
  }
  const Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"keygen", "release", "verify", "--delete-list", "*Exit status*"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST_F(PatcherPublishTest, AnOperatorsRound) {
  ASSERT_EQ(Run({"keygen", Path("keys")}).code, 0);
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
  EXPECT_NE(second.out.find("deleted in 1.0.2"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("\n  gone.txt\n"), std::string::npos) << second.out;
  const Result repeated = release("v1", "v2", "1.0.2");
  EXPECT_EQ(repeated.code, 65);
  EXPECT_EQ(repeated.err,
            "patcher-publish: 1.0.2 is not above the server's newest version 1.0.2\n");

  const Result verified =
      Run({"verify", "--server", Path("www"), "--pub", Path("keys/release.pub")});
  EXPECT_EQ(verified.code, 0) << verified.err;
  EXPECT_NE(verified.out.find("chain: 1.0.1 1.0.2\n"), std::string::npos) << verified.out;
  WriteFile(folder_.path() / "www/kv/patch.id", "1.0.1");
  const Result faulty = Run({"verify", "--server", Path("www"), "--pub", Path("keys/release.pub")});
  EXPECT_EQ(faulty.code, 1);
  EXPECT_NE(faulty.err.find("patcher-publish: "), std::string::npos);
  EXPECT_NE(faulty.err.find("patch.id says 1.0.1"), std::string::npos) << faulty.err;
}

}  // namespace
