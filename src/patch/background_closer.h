#pragma once
// Closes file descriptors on a helper thread. Replacing a file frees its old blocks when the last
// reference to the old inode goes, and that can block for long: on a file system that discards
// online, it waits until the device has discarded every freed extent (measured: about a third of
// the time of unpacking over an existing folder). The unpacker keeps a descriptor of the old
// file, unlinks its name (which then frees nothing) and hands the descriptor here, so that the
// blocks are freed while it writes on.
//
// Space still held this way is bounded (see Close), so that replacing files on a nearly full
// disk needs at most that much more room than replacing them one by one. The thread starts with
// the first descriptor; the destructor closes whatever is pending and joins it. One object is
// used by one thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

class BackgroundCloser {
 public:
  BackgroundCloser() = default;
  ~BackgroundCloser();
  BackgroundCloser(const BackgroundCloser&) = delete;
  BackgroundCloser& operator=(const BackgroundCloser&) = delete;

  // Takes ownership of `fd`, whose last close frees `bytes` of storage. Closes it at once when
  // that would hold more than 64 MiB or when 128 descriptors are pending (the process's
  // descriptor limit is never approached), or when no thread can be started.
  void Close(int fd, std::uint64_t bytes);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<int, std::uint64_t>> pending_;  // guarded by mutex_
  std::uint64_t pendingBytes_ = 0;                     // guarded by mutex_
  bool stopping_ = false;                              // guarded by mutex_
  std::thread thread_;
};
