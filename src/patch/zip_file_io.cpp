/*
 * Supplies minizip with read-only file functions built on one descriptor and two 256 KiB windows
 * reused in least-recently-used order. Open checks the path and hands minizip a heap WindowedFile
 * as its stream; Read, Tell, Seek and TestError work on it, and Close deletes it. Reads copy from
 * whichever window holds the position. When none does, the stalest window is refilled by a pread
 * at that position, so a seek costs nothing until data is read. A read error is kept in a flag for
 * TestError.
 */
#include "patch/zip_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr size_t kWindowBytes = size_t{256} * 1024;

// A cached run of the file covering bytes [start, start + length). lastUse is a stamp from the
// file's use counter, and length 0 (a fresh or failed window) holds nothing.
struct Window {
  std::uint64_t start = 0;
  size_t length = 0;
  std::uint64_t lastUse = 0;
  std::unique_ptr<char[]> bytes;

  bool Holds(std::uint64_t position) const {
    // Testing position - start instead of position < start + length cannot overflow. With start
    // 1000 and length 256, position 1255 is held and 1256 is not.
    return position >= start && position - start < length;
  }
};

// Reads up to `size` bytes at `offset`, fewer only at the end of the file. -1 on a read error.
ssize_t ReadAt(int fd, std::uint64_t offset, char* to, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, to + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

class WindowedFile {
 public:
  WindowedFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~WindowedFile() { ::close(fd_); }
  WindowedFile(const WindowedFile&) = delete;
  WindowedFile& operator=(const WindowedFile&) = delete;

  size_t Read(char* to, size_t size) {
    size_t done = 0;
    while (done < size && position_ < size_) {
      const Window* window = WindowAt(position_);
      // No window even after a refill means end of file or a read error. The bytes copied so far
      // are returned as a short read.
      if (window == nullptr && (window = Refill()) == nullptr) return done;
      const size_t offset = static_cast<size_t>(position_ - window->start);
      const size_t n = std::min(size - done, window->length - offset);
      std::memcpy(to + done, window->bytes.get() + offset, n);
      done += n;
      position_ += n;
    }
    return done;
  }

  void Seek(std::uint64_t position) { position_ = position; }
  std::uint64_t position() const { return position_; }
  std::uint64_t size() const { return size_; }
  bool failed() const { return failed_; }

 private:
  const Window* WindowAt(std::uint64_t position) {
    for (Window& window : windows_) {
      if (window.Holds(position)) {
        // Stamping every hit keeps the window over the central directory from being evicted while
        // the other window follows member data.
        window.lastUse = ++uses_;
        return &window;
      }
    }
    return nullptr;
  }

  // Loads the window used least recently with the bytes from the current position on.
  const Window* Refill() {
    Window& window = *std::min_element(windows_.begin(), windows_.end(),
                                       [](auto& a, auto& b) { return a.lastUse < b.lastUse; });
    // A buffer is allocated on its window's first fill, so reads that stay in one place use only
    // one buffer.
    if (!window.bytes) window.bytes = std::make_unique<char[]>(kWindowBytes);
    // Emptied before reading so that a failed read leaves a window holding nothing rather than
    // stale bytes at the old start.
    window.length = 0;
    const ssize_t n = ReadAt(fd_, position_, window.bytes.get(), kWindowBytes);
    if (n <= 0) {
      // n == 0 is end of file, not an error, and a failed_ already set stays set.
      failed_ = failed_ || n < 0;
      return nullptr;
    }
    window.start = position_;
    window.length = static_cast<size_t>(n);
    window.lastUse = ++uses_;
    return &window;
  }

  const int fd_;
  const std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::uint64_t uses_ = 0;
  bool failed_ = false;
  std::array<Window, 2> windows_;
};

WindowedFile& File(voidpf stream) {
  return *static_cast<WindowedFile*>(stream);
}

voidpf Open(voidpf, const void* path, int mode) {
  // Only plain reading is served; a write or create mode gets no stream, so minizip's open fails.
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  const int fd = ::open(static_cast<const char*>(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return new WindowedFile(fd, static_cast<std::uint64_t>(status.st_size));
}

uLong Read(voidpf, voidpf stream, void* buffer, uLong size) {
  return File(stream).Read(static_cast<char*>(buffer), size);
}

uLong Write(voidpf, voidpf, const void*, uLong) {
  return 0;
}

ZPOS64_T Tell(voidpf, voidpf stream) {
  return File(stream).position();
}

// Offsets are unsigned; a backward seek arrives as its two's complement, so wrapping is right.
long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  WindowedFile& file = File(stream);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      file.Seek(offset);
      return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
      file.Seek(file.position() + offset);
      return 0;
    case ZLIB_FILEFUNC_SEEK_END:
      // A negative offset arrives wrapped, so size + offset lands before the end. For example,
      // size 1000 and offset -22 give 978.
      file.Seek(file.size() + offset);
      return 0;
    default:
      return -1;
  }
}

int Close(voidpf, voidpf stream) {
  delete &File(stream);
  return 0;
}

int TestError(voidpf, voidpf stream) {
  return File(stream).failed() ? 1 : 0;
}

}  // namespace

zlib_filefunc64_def WindowedReadFunctions() {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = Open;
  functions.zread_file = Read;
  functions.zwrite_file = Write;
  functions.ztell64_file = Tell;
  functions.zseek64_file = Seek;
  functions.zclose_file = Close;
  functions.zerror_file = TestError;
  functions.opaque = nullptr;
  return functions;
}
