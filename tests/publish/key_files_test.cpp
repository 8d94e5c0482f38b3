/*
 * Checks the publisher's key files: WriteKeyPair creates a folder holding release.key and
 * release.pub with fixed permissions whatever the umask, and the two files form one pair.
 * ReadPrivateKey refuses a key that group or others may read or write, and a key pair is never
 * written over an existing file of either name. Mode reads a file's permission bits through stat,
 * and ExitCodeOfWriteKeyPair turns a PublishError into its exit code.
 */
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

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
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
  // With a zero umask, any restriction on the modes has to come from WriteKeyPair itself; the
  // umask is process-wide, so it is restored straight after.
  const mode_t previous = ::umask(0);
  publish::WriteKeyPair(folder.path() / "keys");
  ::umask(previous);
  EXPECT_EQ(Mode(folder.path() / "keys"), 0700u);
  EXPECT_EQ(Mode(folder.path() / "keys/release.key"), 0600u);
  EXPECT_EQ(Mode(folder.path() / "keys/release.pub"), 0644u);
  // The two files are one pair.
  const std::string privatePem = publish::ReadPrivateKey(folder.path() / "keys/release.key");
  EXPECT_EQ(platform::PublicPemOf(privatePem), ReadFile(folder.path() / "keys/release.pub"));
  EXPECT_EQ(publish::ReadPublicKeys(folder.path() / "keys/release.pub").size(), 1u);
}

TEST(KeyFiles, APrivateKeyOthersMayReadOrChangeIsRefused) {
  testing_support::TempWorkingFolder folder;
  publish::WriteKeyPair(folder.path() / "keys");
  const fs::path key = folder.path() / "keys/release.key";
  // Each mode lets the group or others read or write; owner read-only, 0400, is then accepted.
  for (const mode_t mode : {0644, 0660, 0606, 0666}) {
    SCOPED_TRACE(mode);
    ::chmod(key.c_str(), mode);
    try {
      publish::ReadPrivateKey(key);
      ADD_FAILURE() << "read";
    } catch (const publish::PublishError& error) {
      EXPECT_EQ(error.exitCode(), publish::kExitDataError);
      EXPECT_NE(std::string(error.what()).find("chmod 600"), std::string::npos) << error.what();
    }
  }
  ::chmod(key.c_str(), 0400);
  EXPECT_FALSE(publish::ReadPrivateKey(key).empty());
}

TEST(KeyFiles, AnExistingKeyOrPublicKeyIsNeverOverwritten) {
  for (const char* existing : {"release.key", "release.pub"}) {
    SCOPED_TRACE(existing);
    testing_support::TempWorkingFolder folder;
    WriteFile(folder.path() / existing, "kept");
    EXPECT_EQ(ExitCodeOfWriteKeyPair(folder.path()), publish::kExitCannotWrite);
    EXPECT_EQ(ReadFile(folder.path() / existing), "kept");
    // The folder still holds only the existing file, so no half-written pair is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
  }
}

}  // namespace
