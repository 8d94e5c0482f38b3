#pragma once
// Reading one archive member as a standard input stream. Stored members (method 0) are copied
// through, deflated ones (method 8) inflated as raw deflate data; the stream ends after the
// member's uncompressed size, or earlier when its data ends first. Read failures show as a bad
// stream (the zppError behind them is caught by the stream).

#include <cstdint>
#include <istream>
#include <memory>
#include <span>
#include <streambuf>

#include "ui/zip/zpp_entry.h"

struct z_stream_s;

// The member's decoder. Opening throws zppError "Invalid compression method" for methods other
// than 0 and 8 and "read error on compressed stream" when the member's data lies outside the
// archive.
class zppZipReader {
 public:
  explicit zppZipReader(const zppZipEntry& entry);
  ~zppZipReader();
  zppZipReader(const zppZipReader&) = delete;
  zppZipReader& operator=(const zppZipReader&) = delete;

  // Up to `size` bytes of the member; 0 at its end. Throws "zlib error in inflate." on corrupt
  // or truncated deflate data.
  std::size_t Read(char* out, std::size_t size);
  std::uint64_t Position() const { return delivered_; }

 private:
  static constexpr std::size_t kInputChunk = 16384;

  std::size_t Inflate(char* out, std::size_t size);

  std::span<const char> packed_;
  std::uint16_t method_;
  std::uint64_t realSize_;
  std::uint64_t consumed_ = 0;
  std::uint64_t delivered_ = 0;
  std::unique_ptr<z_stream_s> zlib_;
};

class zppstreambuf : public std::streambuf {
 public:
  zppstreambuf();
  // Throws zppError "duplicate open on zppstreambuf" when a member is already open, and the
  // reader's errors.
  void open(const zppZipEntry& entry);

 protected:
  int_type underflow() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  static constexpr std::size_t kBufferSize = 4096;

  std::unique_ptr<char[]> buffer_;
  const zppZipEntry* entry_ = nullptr;
  std::unique_ptr<zppZipReader> reader_;
};

class izppstream : public std::istream {
 public:
  izppstream();
  void open(const zppZipEntry& entry) { buf_.open(entry); }

 private:
  zppstreambuf buf_;
};
