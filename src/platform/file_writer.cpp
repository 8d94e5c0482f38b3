/*
 * Owns one descriptor. Open closes any earlier one first. Write loops because write may take fewer
 * bytes than asked, and retries after EINTR. Close sets the descriptor to -1, so a second call or
 * the destructor does nothing.
 */
#include "platform/file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool FileWriter::Open(const std::filesystem::path& path, Mode mode) {
  Close();
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : O_TRUNC);
  fd_ = ::open(path.c_str(), flags, 0644);
  return fd_ >= 0;
}

bool FileWriter::Write(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

bool FileWriter::Close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

}  // namespace platform
