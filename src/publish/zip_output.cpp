/*
 * Gives minizip a file-function table whose callbacks write through a SinkCursor into a ByteSink,
 * which is either a string in memory or a file written with pwrite. The cursor holds the current
 * position, the furthest byte written and a sticky failure flag, and minizip moves the position
 * through Seek and Tell. The sink's owner patches fields with WriteAt and ReadAt and then calls
 * Finish itself, since Close does nothing.
 */
#include "publish/zip_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace publish {

bool StringSink::WriteAt(std::uint64_t offset, std::string_view bytes) {
  const std::uint64_t end = offset + bytes.size();
  // A write past the end grows the string, and any gap before `offset` is filled with zero bytes.
  if (end > out_.size()) out_.resize(end);
  std::copy(bytes.begin(), bytes.end(), out_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

bool StringSink::ReadAt(std::uint64_t offset, std::size_t size, std::string& bytes) {
  // Written as a subtraction so that offset plus size cannot overflow: offset 10 and size 5 over
  // 12 bytes give 2, which is less than 5, so the read fails.
  if (offset > out_.size() || out_.size() - offset < size) return false;
  bytes = out_.substr(static_cast<std::size_t>(offset), size);
  return true;
}

FileSink::FileSink(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}

bool FileSink::ReadAt(std::uint64_t offset, std::size_t size, std::string& bytes) {
  bytes.assign(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before `size` bytes, which counts as a failure just like an error.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSink::WriteAt(std::uint64_t offset, std::string_view bytes) {
  // failed_ is sticky: after one failed pwrite, every later write returns false without writing.
  while (!bytes.empty() && !failed_) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return !failed_;
}

bool FileSink::Finish() {
  if (fd_ < 0) return false;
  // The archive is renamed into place next; it must be on the disk before a name points to it.
  const bool synced = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  // Marked closed even when close fails, so the destructor never closes the descriptor a second
  // time.
  fd_ = -1;
  return !failed_ && synced && closed;
}

namespace {

SinkCursor& CursorOf(voidpf opaque) {
  return *static_cast<SinkCursor*>(opaque);
}

// The stream handle minizip gets back is the cursor itself; the other callbacks ignore it and use
// `opaque`.
voidpf Open(voidpf opaque, const void*, int) {
  return opaque;
}

uLong Read(voidpf, voidpf, void*, uLong) {
  return 0;  // an archive being written is never read back
}

uLong Write(voidpf opaque, voidpf, const void* buffer, uLong size) {
  SinkCursor& cursor = CursorOf(opaque);
  if (cursor.failed ||
      !cursor.sink->WriteAt(cursor.position, {static_cast<const char*>(buffer), size})) {
    cursor.failed = true;
    return 0;
  }
  cursor.position += size;
  // After a seek back to patch a header, end stays at the furthest byte written, so SEEK_END still
  // finds the archive's end.
  cursor.end = std::max(cursor.end, cursor.position);
  return size;
}

ZPOS64_T Tell(voidpf opaque, voidpf) {
  return CursorOf(opaque).position;
}

long Seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  SinkCursor& cursor = CursorOf(opaque);
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
      cursor.position = offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_CUR:
      cursor.position += offset;
      return 0;
    case ZLIB_FILEFUNC_SEEK_END:
      cursor.position = cursor.end + offset;
      return 0;
  }
  return -1;
}

int Close(voidpf, voidpf) {
  return 0;  // the sink is finished by its owner, after the last fields are set
}

int Error(voidpf opaque, voidpf) {
  return CursorOf(opaque).failed ? 1 : 0;
}

}  // namespace

zlib_filefunc64_def SinkFunctions(SinkCursor& cursor) {
  zlib_filefunc64_def functions{};
  functions.zopen64_file = Open;
  functions.zread_file = Read;
  functions.zwrite_file = Write;
  functions.ztell64_file = Tell;
  functions.zseek64_file = Seek;
  functions.zclose_file = Close;
  functions.zerror_file = Error;
  functions.opaque = &cursor;
  return functions;
}

}  // namespace publish
