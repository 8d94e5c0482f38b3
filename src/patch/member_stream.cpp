/*
 * Reads one zip member from a forward-only byte stream and hands its content to a sink while
 * checking it against the index. ExtractMember reads and compares the 30-byte local header and the
 * name, skips the extra field, then picks Copy for stored data or Inflate for raw deflate data.
 * Both feed CheckedOutput, which counts every byte against the signed size and hashes it; Finish
 * then compares the count and the SHA-256. ArchiveByteStream tracks the absolute archive position,
 * so SkipTo can drop bytes up to a given offset.
 */
#include "patch/member_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/digest.h"

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kChunk = 1 << 16;

std::uint32_t Le32(const unsigned char* p) {
  // p[3] is widened before the 24-bit shift, which as an int would overflow for a byte of 0x80 or
  // more.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The member's inflated bytes on their way to the sink: counted, bounded, hashed. The signed
// SHA-256 is what decides; the CRC-32 would add nothing to it but time.
class CheckedOutput {
 public:
  CheckedOutput(const IndexedMember& member, const std::function<bool(std::span<const char>)>& sink)
      : member_(member), sink_(sink), sha256_(platform::DigestKind::kSha256) {}

  MemberStreamResult Put(std::span<const char> bytes, std::string& why) {
    // written_ never exceeds the size, so the subtraction cannot wrap. Bytes past the signed size
    // are refused before they reach the hash or the sink.
    if (bytes.size() > member_.size - written_) {
      why = "inflates to more than its " + std::to_string(member_.size) + " bytes";
      return MemberStreamResult::kNotSigned;
    }
    written_ += bytes.size();
    sha256_.Update({bytes.data(), bytes.size()});
    if (!sink_(bytes)) {
      why = "cannot be written";
      return MemberStreamResult::kWriteFailed;
    }
    return MemberStreamResult::kDone;
  }

  MemberStreamResult Finish(std::string& why) {
    if (written_ != member_.size) {
      why = "has " + std::to_string(written_) + " bytes, the index " + std::to_string(member_.size);
    } else if (sha256_.HexDigest() != member_.sha256) {
      why = "is not the file the index signed (SHA-256)";
    } else {
      return MemberStreamResult::kDone;
    }
    return MemberStreamResult::kNotSigned;
  }

 private:
  // Both are references, so the member and the sink must outlive the object, as they do inside
  // ExtractMember.
  const IndexedMember& member_;
  const std::function<bool(std::span<const char>)>& sink_;
  platform::Digest sha256_;
  std::uint64_t written_ = 0;
};

MemberStreamResult Copy(ArchiveByteStream& stream, std::uint64_t length, CheckedOutput& output,
                        std::string& why) {
  std::vector<char> buffer(kChunk);
  while (length > 0) {
    // Asks for no more than what is left of the member's compressed size, so a stored member never
    // reads into the next member's header.
    const auto n = stream.ReadSome({buffer.data(), std::min<std::uint64_t>(length, kChunk)});
    if (n <= 0) {
      why = "ended early";
      return MemberStreamResult::kTransport;
    }
    length -= static_cast<std::uint64_t>(n);
    if (auto r = output.Put({buffer.data(), static_cast<std::size_t>(n)}, why);
        r != MemberStreamResult::kDone)
      return r;
  }
  return output.Finish(why);
}

MemberStreamResult Inflate(ArchiveByteStream& stream, std::uint64_t length, CheckedOutput& output,
                           std::string& why) {
  z_stream z{};
  // Negative window bits select raw deflate data as zip stores it, with no zlib header or trailer.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    why = "cannot be inflated (no memory)";
    return MemberStreamResult::kWriteFailed;
  }
  // Ends the inflater on every return path, the early ones included.
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  std::vector<char> in(kChunk);
  std::vector<char> out(4 * kChunk);
  int rc = Z_OK;
  // Input is read only when the inflater has used all it had. A compressed size of 100000 is read
  // as 65536 bytes, then 34464.
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (length == 0) break;  // the data ended before the deflate stream did
      const auto n = stream.ReadSome({in.data(), std::min<std::uint64_t>(length, kChunk)});
      if (n <= 0) {
        why = "ended early";
        return MemberStreamResult::kTransport;
      }
      length -= static_cast<std::uint64_t>(n);
      z.next_in = reinterpret_cast<Bytef*>(in.data());
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      why = "does not inflate";
      return MemberStreamResult::kNotSigned;
    }
    const std::size_t produced = out.size() - z.avail_out;
    if (auto r = output.Put({out.data(), produced}, why); r != MemberStreamResult::kDone) return r;
    // Z_BUF_ERROR means no progress was possible. With no input left and nothing more to read, the
    // loop would never end, so it stops here and the check below reports the cut stream.
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && length == 0) break;
  }
  // Bytes left over after the deflate stream ends, or compressed bytes never read, both mean the
  // data does not match its signed compressed size.
  if (rc != Z_STREAM_END || z.avail_in != 0 || length != 0) {
    why = "does not inflate to its end within its compressed size";
    return MemberStreamResult::kNotSigned;
  }
  return output.Finish(why);
}

}  // namespace

std::ptrdiff_t ArchiveByteStream::ReadSome(std::span<char> out) {
  const std::ptrdiff_t n = read_(out);
  if (n > 0) position_ += static_cast<std::uint64_t>(n);
  return n;
}

bool ArchiveByteStream::ReadExact(std::span<char> out) {
  while (!out.empty()) {
    const std::ptrdiff_t n = ReadSome(out);
    if (n <= 0) return false;
    out = out.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

bool ArchiveByteStream::SkipTo(std::uint64_t position) {
  if (position < position_) return false;
  std::array<char, 4096> scratch;
  while (position_ < position) {
    const auto want = std::min<std::uint64_t>(position - position_, scratch.size());
    if (ReadSome({scratch.data(), static_cast<std::size_t>(want)}) <= 0) return false;
  }
  return true;
}

MemberStreamResult ExtractMember(ArchiveByteStream& stream, const IndexedMember& member,
                                 const std::function<bool(std::span<const char>)>& sink,
                                 std::string& why) {
  std::array<unsigned char, kLocalHeaderSize> header;
  if (!stream.ReadExact({reinterpret_cast<char*>(header.data()), header.size()})) {
    why = "ended early";
    return MemberStreamResult::kTransport;
  }
  const std::uint16_t nameLength = Le16(&header[26]);
  const std::uint16_t extraLength = Le16(&header[28]);
  // Method and name length are compared before the name is read, so a header whose name length
  // differs is refused without reading that many bytes.
  if (Le32(header.data()) != kLocalHeaderSignature || Le16(&header[8]) != member.method ||
      nameLength != member.name.size()) {
    why = "has no local header of its own at its offset";
    return MemberStreamResult::kNotSigned;
  }
  std::string name(nameLength, '\0');
  // The extra field is skipped by the length this local header gives.
  if (!stream.ReadExact(name) || !stream.SkipTo(stream.position() + extraLength)) {
    why = "ended early";
    return MemberStreamResult::kTransport;
  }
  if (name != member.name) {
    why = "has another name in its local header";
    return MemberStreamResult::kNotSigned;
  }
  CheckedOutput output(member, sink);
  switch (member.method) {
    case 0:
      // A stored member's data is its content, so both sizes must agree before Copy reads
      // compressedSize bytes.
      if (member.compressedSize != member.size) {
        why = "is stored with a compressed size unlike its size";
        return MemberStreamResult::kNotSigned;
      }
      return Copy(stream, member.compressedSize, output, why);
    case Z_DEFLATED:
      return Inflate(stream, member.compressedSize, output, why);
    default:
      why = "uses compression method " + std::to_string(member.method);
      return MemberStreamResult::kNotSigned;
  }
}
