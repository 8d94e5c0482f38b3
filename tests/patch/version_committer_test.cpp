#include "patch/version_committer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <thread>

#include "support/temp_folder.h"

namespace {

using testing_support::ReadFile;

platform::StagedFile Staged(const char* bytes) {
  auto staged = platform::StagedFile::Write("patch.id", bytes, /*flush=*/false);
  EXPECT_TRUE(staged);
  return std::move(*staged);
}

size_t EntriesHere() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("."),
                                           std::filesystem::directory_iterator()));
}

TEST(VersionCommitter, CommitsEachVersionInOrderAndTheLastOneBeforeItGoes) {
  testing_support::TempWorkingFolder folder;
  {
    VersionCommitter committer(".");
    ASSERT_TRUE(committer.Commit(Staged("1.0.1")));
    ASSERT_TRUE(committer.Commit(Staged("1.0.2")));
    ASSERT_TRUE(committer.Finish());
    EXPECT_EQ(ReadFile("patch.id"), "1.0.2");
    // Left without Finish, as a failure or a cancellation leaves it: the pending version is
    // still put in place.
    ASSERT_TRUE(committer.Commit(Staged("1.0.3")));
  }
  EXPECT_EQ(ReadFile("patch.id"), "1.0.3");
  EXPECT_EQ(EntriesHere(), 1U);  // no temporary file stays
}

TEST(VersionCommitter, AFailedCommitStopsTheVersionsAfterIt) {
  testing_support::TempWorkingFolder folder;
  // A folder in the way: the rename fails.
  std::filesystem::create_directories("patch.id/inside");
  VersionCommitter committer(".");
  (void)committer.Commit(Staged("1.0.1"));
  // Known without waiting, so that the next archive's unpacking can stop at once.
  while (!committer.failed()) std::this_thread::yield();
  EXPECT_TRUE(committer.error().starts_with("cannot replace \"patch.id\": ")) << committer.error();
  EXPECT_FALSE(committer.Commit(Staged("1.0.2")));
  EXPECT_FALSE(committer.Finish());
  std::filesystem::remove_all("patch.id");
  EXPECT_FALSE(committer.Commit(Staged("1.0.3")));
  EXPECT_FALSE(std::filesystem::exists("patch.id"));
  EXPECT_EQ(EntriesHere(), 0U);
}

}  // namespace
