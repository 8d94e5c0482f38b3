/*
 * Queues descriptors under the mutex for one worker thread that closes them in order. Close starts
 * the worker on first use, and the destructor's stop flag lets the worker drain the whole queue
 * before it exits.
 */
#include "patch/background_closer.h"

#include <unistd.h>

#include <system_error>

namespace {
constexpr size_t kMaxPending = 128;
constexpr std::uint64_t kMaxPendingBytes = std::uint64_t{64} * 1024 * 1024;
}  // namespace

BackgroundCloser::~BackgroundCloser() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void BackgroundCloser::Close(int fd, std::uint64_t bytes) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      ::close(fd);
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (pending_.size() < kMaxPending && pendingBytes_ + bytes <= kMaxPendingBytes) {
      pending_.emplace_back(fd, bytes);
      pendingBytes_ += bytes;
      // Marks the descriptor as handed over, so the immediate close below is skipped.
      fd = -1;
    }
  }
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  wake_.notify_one();
}

void BackgroundCloser::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    // The wait only returns with an empty queue once stopping_ is set, so every pending descriptor
    // is closed before the destructor's join returns.
    if (pending_.empty()) return;
    const auto [fd, bytes] = pending_.front();
    pending_.pop_front();
    lock.unlock();
    ::close(fd);
    lock.lock();
    // Counted as held until closed, so that the bound covers the close under way.
    pendingBytes_ -= bytes;
  }
}
