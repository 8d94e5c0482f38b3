/*
 * Decodes one zip member on demand and serves it as an istream. zppZipReader takes the member's
 * packed bytes out of its archive's memory and either copies them or inflates them with zlib in
 * input chunks, counting the bytes delivered against the uncompressed size. zppstreambuf refills a
 * fixed buffer from the reader in underflow, and it seeks by making a new reader and reading
 * forward. Only a pointer to the entry and a span into the archive bytes are held, so the entry
 * and its archive must outlive the stream.
 */
#include "ui/zip/zpp_stream.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "ui/zip/zpp_archive.h"
#include "ui/zip/zpp_error.h"

namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

std::span<const char> PackedBytes(const zppZipEntry& entry) {
  const std::span<const char> archive = entry.archive->bytes();
  // The check never adds offset and size, so a huge cmpSize cannot wrap around. Example: a
  // 100-byte archive with dataOffset 90 and cmpSize 20 throws, because 20 > 100 - 90.
  if (entry.dataOffset > archive.size() || entry.cmpSize > archive.size() - entry.dataOffset) {
    throw zppError("read error on compressed stream");
  }
  return archive.subspan(entry.dataOffset, entry.cmpSize);
}

}  // namespace

zppZipReader::zppZipReader(const zppZipEntry& entry)
    : method_(entry.method), realSize_(entry.realSize) {
  if (method_ != kStored && method_ != kDeflated) throw zppError("Invalid compression method");
  packed_ = PackedBytes(entry);
  if (method_ == kDeflated) {
    zlib_ = std::make_unique<z_stream_s>();
    // Window bits of -15 select raw deflate with a 32 KiB window, with no zlib header or trailer,
    // which is how zip members store deflated data.
    if (inflateInit2(zlib_.get(), -15) != Z_OK) {
      zlib_.reset();
      throw zppError("zlib error in inflate.");
    }
  }
}

zppZipReader::~zppZipReader() {
  if (zlib_) inflateEnd(zlib_.get());
}

std::size_t zppZipReader::Read(char* out, std::size_t size) {
  // Caps each read at the bytes still owed, so output stops at realSize even when packed data goes
  // on. Example: realSize 10, delivered_ 8 and size 4096 give 2.
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, realSize_ - delivered_));
  if (size == 0) return 0;
  std::size_t n = 0;
  if (method_ == kStored) {
    // For stored members, packed data shorter than realSize ends the stream early: n is 0 once
    // consumed_ reaches packed_.size().
    n = static_cast<std::size_t>(std::min<std::uint64_t>(size, packed_.size() - consumed_));
    std::copy_n(packed_.data() + consumed_, n, out);
    consumed_ += n;
  } else {
    n = Inflate(out, size);
  }
  delivered_ += n;
  return n;
}

std::size_t zppZipReader::Inflate(char* out, std::size_t size) {
  z_stream_s& z = *zlib_;
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = static_cast<uInt>(size);
  while (z.avail_out > 0) {
    // New input is given only when zlib has used up the last chunk. consumed_ counts the bytes
    // handed to zlib, not the bytes it has decoded.
    if (z.avail_in == 0 && consumed_ < packed_.size()) {
      const auto chunk = std::min<std::uint64_t>(kInputChunk, packed_.size() - consumed_);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed_.data() + consumed_));
      z.avail_in = static_cast<uInt>(chunk);
      consumed_ += chunk;
    }
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR here means the input ran out before the member's size was reached.
    if (rc != Z_OK) throw zppError("zlib error in inflate.");
  }
  // The count is the number of bytes zlib wrote into `out`. It is short when Z_STREAM_END came
  // first.
  return size - z.avail_out;
}

zppstreambuf::zppstreambuf() {
  try {
    buffer_ = std::make_unique<char[]>(kBufferSize);
  } catch (const std::bad_alloc&) {
    throw zppError("can't allocate buffer");
  }
  // An empty get area makes the first read go to underflow.
  setg(buffer_.get(), buffer_.get(), buffer_.get());
}

void zppstreambuf::open(const zppZipEntry& entry) {
  if (reader_) throw zppError("duplicate open on zppstreambuf");
  try {
    reader_ = std::make_unique<zppZipReader>(entry);
  } catch (const std::bad_alloc&) {
    throw zppError("couldn't make zReader");
  }
  entry_ = &entry;
  setg(buffer_.get(), buffer_.get(), buffer_.get());
}

zppstreambuf::int_type zppstreambuf::underflow() {
  if (!reader_) return traits_type::eof();
  const std::size_t n = reader_->Read(buffer_.get(), kBufferSize);
  setg(buffer_.get(), buffer_.get(), buffer_.get() + n);
  // Hands back the first new byte without moving past it; the stream advances gptr itself.
  return n == 0 ? traits_type::eof() : traits_type::to_int_type(buffer_[0]);
}

zppstreambuf::pos_type zppstreambuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                             std::ios_base::openmode which) {
  if (!reader_) return pos_type(off_type(-1));
  // The reader is ahead by the bytes still waiting in the buffer. Example: the reader at 4096 with
  // 1000 bytes unread in the buffer gives 3096.
  const auto current = static_cast<off_type>(reader_->Position()) - (egptr() - gptr());
  if (dir == std::ios_base::cur) {
    // Telling the position is fine; moving from it is not.
    if (offset != 0) throw zppError("seekable current unimplemented");
    return pos_type(current);
  }
  // An end-relative offset counts back from the uncompressed size, and a beginning-relative one
  // counts from 0.
  const off_type base = dir == std::ios_base::end ? static_cast<off_type>(entry_->realSize) : 0;
  return seekpos(pos_type(base + offset), which);
}

zppstreambuf::pos_type zppstreambuf::seekpos(pos_type position, std::ios_base::openmode) {
  const auto target = static_cast<off_type>(position);
  if (!reader_ || target < 0 || target > static_cast<off_type>(entry_->realSize)) {
    return pos_type(off_type(-1));
  }
  // Members are read forwards only: start over and skip to the target.
  reader_ = std::make_unique<zppZipReader>(*entry_);
  setg(buffer_.get(), buffer_.get(), buffer_.get());
  for (off_type left = target; left > 0;) {
    const std::size_t n = reader_->Read(
        buffer_.get(), static_cast<std::size_t>(std::min<off_type>(left, kBufferSize)));
    // Data that ends before the target fails the seek with -1 and leaves the new reader part-way.
    if (n == 0) return pos_type(off_type(-1));
    left -= static_cast<off_type>(n);
  }
  return position;
}

izppstream::izppstream() : std::istream(nullptr) {
  // The base istream is built before the buf_ member, so the buffer can only be attached here,
  // after both exist.
  rdbuf(&buf_);
}
