#pragma once
// Named mutexes between the processes of one user, as the program uses the target platform's
// named kernel mutexes: one process holds a name for its whole life, others test whether anyone
// holds it. A name is an advisory lock (flock) on a lock file of that name in the user's runtime
// folder. The kernel drops the lock when the holding process ends in any way, a crash included,
// so a file left behind never blocks anyone. Lock files are never removed: removing one while
// another process is about to lock it would let two processes hold the same name.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The folder of the lock files: $XDG_RUNTIME_DIR when it holds an absolute path, otherwise
// "/tmp/korvantis-<uid>", made private when missing (EnsurePrivateFolder). Always /tmp rather
// than $TMPDIR, so that every process of the user finds the same folder. Tests point it
// elsewhere through $XDG_RUNTIME_DIR or the holder's folder argument. On failure returns an empty
// path and sets `error`.
std::filesystem::path NamedMutexFolder(std::error_code& error);

// Creates `folder` with mode 0700 when it is missing. An existing one is accepted only when it is
// a directory (not a symbolic link) owned by this user and closed to group and others, so that
// nobody else can plant, remove or lock files in it. Returns false and sets `error` otherwise.
bool EnsurePrivateFolder(const std::filesystem::path& folder, std::error_code& error);

// The lock file's name for a mutex name: ASCII letters, digits, "_" and "-" are kept, every other
// byte is written as "%XX", and ".lock" follows. Distinct names give distinct files, and no name
// can reach outside the folder ("/" and "." never pass through).
std::string NamedMutexFileName(std::string_view name);

// Holds a named mutex from construction to destruction (or to the end of the process). Taking the
// name never waits. The lock file is opened close-on-exec, so programs this process starts do not
// keep the name after it ends.
class NamedMutexHolder {
 public:
  enum class State {
    kOwned,          // this object holds the name
    kHeldElsewhere,  // someone else holds it: another process or another holder in this one
    kUnavailable,    // no lock file could be opened or locked; error() says why
  };

  // In NamedMutexFolder().
  explicit NamedMutexHolder(std::string_view name);
  NamedMutexHolder(std::string_view name, const std::filesystem::path& folder);
  ~NamedMutexHolder();
  NamedMutexHolder(NamedMutexHolder&& other) noexcept;
  NamedMutexHolder& operator=(NamedMutexHolder&& other) noexcept;
  NamedMutexHolder(const NamedMutexHolder&) = delete;
  NamedMutexHolder& operator=(const NamedMutexHolder&) = delete;

  [[nodiscard]] State state() const { return state_; }
  bool Owned() const { return state_ == State::kOwned; }
  std::error_code error() const { return error_; }

 private:
  void Acquire(std::string_view name, const std::filesystem::path& folder);
  void Release();

  int fd_ = -1;
  State state_ = State::kUnavailable;
  std::error_code error_;
};

// Whether anyone holds the name at this moment; takes nothing and creates no file. A missing lock
// file or folder means nobody holds it. The test briefly takes a shared lock: a holder that tries
// to take the name in that very instant is refused as if the name were held.
bool IsNamedMutexHeld(std::string_view name);
bool IsNamedMutexHeld(std::string_view name, const std::filesystem::path& folder);

}  // namespace platform
