#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using State = NamedMutexHolder::State;
using testing_support::ChildProcess;
using testing_support::TempWorkingFolder;

// Another process that tries to take `name` in `folder` and then keeps whatever it got until
// it is killed, the way a crashing patcher ends.
class OtherProcessHolder {
 public:
  OtherProcessHolder(std::string_view name, const fs::path& folder) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const NamedMutexHolder holder(name, folder);
      const auto state = static_cast<char>(holder.state());
      if (::write(fds[1], &state, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char state = -1;
    const bool reported = ::read(fds[0], &state, 1) == 1;
    ::close(fds[0]);
    if (!reported) throw std::runtime_error("the other process did not report");
    state_ = static_cast<State>(state);
  }
  ~OtherProcessHolder() { Kill(); }
  OtherProcessHolder(const OtherProcessHolder&) = delete;
  OtherProcessHolder& operator=(const OtherProcessHolder&) = delete;

  State state() const { return state_; }

  void Kill() {
    if (pid_ <= 0) return;
    testing_support::KillAndReap(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  State state_ = State::kUnavailable;
};

TEST(NamedMutex, AnotherProcessIsRefusedUntilTheHolderDies) {
  TempWorkingFolder folder;
  OtherProcessHolder other("OnePatcherExecute", folder.path());
  ASSERT_EQ(other.state(), State::kOwned);

  EXPECT_TRUE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));
  EXPECT_EQ(NamedMutexHolder("OnePatcherExecute", folder.path()).state(), State::kHeldElsewhere);
  EXPECT_FALSE(IsNamedMutexHeld("Korvantis_Client", folder.path()));

  other.Kill();
  EXPECT_FALSE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));
  const NamedMutexHolder mine("OnePatcherExecute", folder.path());
  EXPECT_EQ(mine.state(), State::kOwned);
  EXPECT_TRUE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));
}

TEST(NamedMutex, AHolderKeepsTheNameForItsLifeOnly) {
  TempWorkingFolder folder;
  std::optional<NamedMutexHolder> mine;
  mine.emplace("OnePatcherExecute", folder.path());
  ASSERT_TRUE(mine->Owned());
  EXPECT_EQ(OtherProcessHolder("OnePatcherExecute", folder.path()).state(), State::kHeldElsewhere);
  // A second holder in the same process is refused as well, as a second patcher would be.
  EXPECT_EQ(NamedMutexHolder("OnePatcherExecute", folder.path()).state(), State::kHeldElsewhere);

  // Moving the holder keeps the name held.
  NamedMutexHolder moved = std::move(*mine);
  mine.reset();
  EXPECT_TRUE(moved.Owned());
  EXPECT_TRUE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));

  moved = NamedMutexHolder("Other", folder.path());
  EXPECT_FALSE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));
  EXPECT_EQ(OtherProcessHolder("OnePatcherExecute", folder.path()).state(), State::kOwned);
}

// The game the patcher starts must not keep the patcher's name after the patcher ends.
TEST(NamedMutex, ProgramsStartedByTheHolderDoNotInheritTheName) {
  TempWorkingFolder folder;
  std::optional<NamedMutexHolder> mine;
  mine.emplace("OnePatcherExecute", folder.path());
  ASSERT_TRUE(mine->Owned());
  ChildProcess game("/bin/sleep", {"sleep", "30"});
  mine.reset();
  EXPECT_FALSE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));
}

TEST(NamedMutex, NamesBecomeFileNamesInsideTheFolder) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"OnePatcherExecute", "OnePatcherExecute.lock"},
      {"Korvantis_Client", "Korvantis_Client.lock"},
      {"../escape", "%2E%2E%2Fescape.lock"},
      {"..", "%2E%2E.lock"},
      {"a/b", "a%2Fb.lock"},
      {"a%2Fb", "a%252Fb.lock"},  // "%" itself is escaped, so no two names share a file
      {"Global\\x y", "Global%5Cx%20y.lock"},
      {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9.lock"},
      {"", ".lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NamedMutexFileName(c.name), c.file);
  }

  TempWorkingFolder folder;
  fs::create_directory("locks");
  const NamedMutexHolder escaping("../escape", folder.path() / "locks");
  ASSERT_TRUE(escaping.Owned());
  EXPECT_TRUE(fs::exists("locks/%2E%2E%2Fescape.lock"));
  EXPECT_FALSE(fs::exists("escape.lock"));
  EXPECT_FALSE(IsNamedMutexHeld("a/b", folder.path() / "locks"));
}

TEST(NamedMutex, AMissingFolderMeansUnavailableAndNothingHeld) {
  TempWorkingFolder folder;
  const NamedMutexHolder holder("OnePatcherExecute", folder.path() / "missing");
  EXPECT_EQ(holder.state(), State::kUnavailable);
  EXPECT_EQ(holder.error(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(IsNamedMutexHeld("OnePatcherExecute", folder.path() / "missing"));
  EXPECT_FALSE(IsNamedMutexHeld("OnePatcherExecute", folder.path()));
  EXPECT_FALSE(fs::exists("OnePatcherExecute.lock"));  // testing creates no file
}

// Sets XDG_RUNTIME_DIR for one case and puts the previous value back afterwards.
class RuntimeDirEnvironment {
 public:
  explicit RuntimeDirEnvironment(const char* value) {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old;
    if (value) {
      ::setenv("XDG_RUNTIME_DIR", value, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }
  ~RuntimeDirEnvironment() {
    if (saved_) {
      ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

mode_t PermissionBits(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(NamedMutex, TheFolderIsTheRuntimeFolderOrAPrivateOneUnderTmp) {
  TempWorkingFolder folder;
  const fs::path fallback = "/tmp/korvantis-" + std::to_string(::geteuid());
  std::error_code error;
  {
    RuntimeDirEnvironment env(folder.path().c_str());
    EXPECT_EQ(NamedMutexFolder(error), folder.path());
    const NamedMutexHolder holder("OnePatcherExecute");
    EXPECT_TRUE(holder.Owned());
    EXPECT_TRUE(fs::exists("OnePatcherExecute.lock"));
    EXPECT_TRUE(IsNamedMutexHeld("OnePatcherExecute"));
  }
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/run"}) {
    SCOPED_TRACE(value ? value : "unset");
    RuntimeDirEnvironment env(value);
    EXPECT_EQ(NamedMutexFolder(error), fallback);
    EXPECT_FALSE(error);
    EXPECT_EQ(PermissionBits(fallback), 0700);
  }
}

TEST(NamedMutex, OnlyAPrivateFolderOfThisUserIsAccepted) {
  TempWorkingFolder folder;
  fs::create_directory("open");
  fs::permissions("open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::create_directory("private");
  fs::permissions("private", fs::perms::owner_all);
  fs::create_directory_symlink("private", "link");
  testing_support::WriteFile("file", "");
  struct Case {
    const char* path;
    bool accepted;
  } cases[] = {
      {"missing", true}, {"private", true}, {"open", false}, {"link", false}, {"file", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::error_code error;
    EXPECT_EQ(EnsurePrivateFolder(c.path, error), c.accepted);
    EXPECT_EQ(static_cast<bool>(error), !c.accepted);
  }
  EXPECT_EQ(PermissionBits("missing"), 0700);
  EXPECT_EQ(PermissionBits("open"), 0750);  // refused, not repaired
}

}  // namespace
}  // namespace platform
