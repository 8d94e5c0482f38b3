#include "publish/key_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/signature.h"
#include "publish/publish_error.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

unsigned Mode(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

int ExitCodeOfWriteKeyPair(const fs::path& folder) {
  try {
    publish::WriteKeyPair(folder);
    return 0;
  } catch (const publish::PublishError& error) {
    return error.exitCode();
  }
}

TEST(KeyFiles, ThePrivateKeyIsTheOwnersAloneWhateverTheUmask) {
  testing_support::TempWorkingFolder folder;
  const mode_t previous = ::umask(0);
  publish::WriteKeyPair(folder.path() / "keys");
  ::umask(previous);
  EXPECT_EQ(Mode(folder.path() / "keys/release.key"), 0600u);
  EXPECT_EQ(Mode(folder.path() / "keys/release.pub"), 0644u);
  // The two files are one pair.
  const std::string privatePem = publish::ReadPrivateKey(folder.path() / "keys/release.key");
  EXPECT_EQ(platform::PublicPemOf(privatePem), ReadFile(folder.path() / "keys/release.pub"));
  EXPECT_EQ(publish::ReadPublicKeys(folder.path() / "keys/release.pub").size(), 1u);
}

TEST(KeyFiles, AnExistingKeyOrPublicKeyIsNeverOverwritten) {
  for (const char* existing : {"release.key", "release.pub"}) {
    SCOPED_TRACE(existing);
    testing_support::TempWorkingFolder folder;
    WriteFile(folder.path() / existing, "kept");
    EXPECT_EQ(ExitCodeOfWriteKeyPair(folder.path()), publish::kExitCannotWrite);
    EXPECT_EQ(ReadFile(folder.path() / existing), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
