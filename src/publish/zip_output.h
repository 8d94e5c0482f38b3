#pragma once
// Where minizip's writing interface puts an archive's bytes: a string in memory or a file. Each
// sink knows its write position, so that fields minizip cannot write (method numbers it does not
// know) can be set afterwards at known offsets.

#include <minizip/ioapi.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace publish {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes `bytes` at `offset`, growing the output as needed; false on an error.
  virtual bool WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
  // The `size` bytes written at `offset`; false when there are not that many.
  virtual bool ReadAt(std::uint64_t offset, std::size_t size, std::string& bytes) = 0;
  // Flushes and closes; false when the output is incomplete.
  virtual bool Finish() = 0;
};

// The sink behind `out`, which receives the whole archive.
class StringSink final : public ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool WriteAt(std::uint64_t offset, std::string_view bytes) override;
  bool ReadAt(std::uint64_t offset, std::size_t size, std::string& bytes) override;
  bool Finish() override { return true; }

 private:
  std::string& out_;
};

// A file created (or truncated) with mode 0644 before the umask.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(const std::filesystem::path& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool is_open() const { return fd_ >= 0; }
  bool WriteAt(std::uint64_t offset, std::string_view bytes) override;
  bool ReadAt(std::uint64_t offset, std::size_t size, std::string& bytes) override;
  bool Finish() override;

 private:
  int fd_ = -1;
  bool failed_ = false;
};

// minizip's output functions over `sink`, with the position minizip writes at. Both must outlive
// the zip handle opened with the functions.
struct SinkCursor {
  ByteSink* sink = nullptr;
  std::uint64_t position = 0;
  std::uint64_t end = 0;  // one past the last byte written so far
  bool failed = false;
};
zlib_filefunc64_def SinkFunctions(SinkCursor& cursor);

}  // namespace publish
