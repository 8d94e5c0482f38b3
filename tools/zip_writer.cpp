/*
 * Builds a whole zip archive in memory from the members and an optional comment. Each member gets
 * its local header and data appended to the archive, while a matching central record, holding the
 * offset of that header, is collected in a separate string. After the loop the central directory
 * is appended, followed by the end record that points back to it. PutSharedFields writes the
 * fields both headers share, so the two copies cannot disagree.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// The DOS date keeps years since 1980 in bits 9 and up, the month in bits 5 to 8 and the day in
// bits 0 to 4, so 0, 1, 1 gives 0x0021.
constexpr std::uint16_t kDosDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
constexpr std::uint16_t kVersionNeeded = 20;

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Window bits of -15 make zlib write raw deflate data with no zlib header or trailer, which is
  // the form a zip member holds.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream, and total_out
  // then trims it to the bytes written.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

// The fields that the local header and the central record share, from "version" to "extra
// length".
void PutSharedFields(std::string& out, const ZipMember& m, std::uint32_t crc,
                     std::size_t packedSize) {
  Put16(out, kVersionNeeded);
  Put16(out, 0);  // flags
  Put16(out, m.method);
  Put16(out, 0);  // time 00:00:00
  Put16(out, kDosDate1980);
  Put32(out, crc);
  Put32(out, static_cast<std::uint32_t>(packedSize));
  Put32(out, static_cast<std::uint32_t>(m.data.size()));
  Put16(out, static_cast<std::uint32_t>(m.name.size()));
  Put16(out, 0);  // extra field length
}

}  // namespace

std::string BuildZipArchive(const std::vector<ZipMember>& members, std::string_view comment) {
  // The member counts and the comment length are stored in 16-bit fields.
  if (members.size() > 0xFFFF || comment.size() > 0xFFFF) {
    throw std::length_error("too many members or comment too long");
  }
  std::string archive;
  std::string directory;
  for (const ZipMember& m : members) {
    const std::string packed = m.method == 8 ? RawDeflate(m.data) : m.data;
    // The CRC covers the uncompressed bytes, whatever the method.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    const auto offset = static_cast<std::uint32_t>(archive.size());

    Put32(archive, 0x04034b50);
    PutSharedFields(archive, m, crc, packed.size());
    archive += m.name;
    archive += packed;

    Put32(directory, 0x02014b50);
    Put16(directory, kVersionNeeded);  // made by
    PutSharedFields(directory, m, crc, packed.size());
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk number
    Put16(directory, 0);  // internal attributes
    Put32(directory, 0);  // external attributes
    Put32(directory, offset);
    directory += m.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);  // this disk
  Put16(archive, 0);  // disk of the central directory
  // The entries on this disk and the total entries are the same number, because the archive has
  // only one disk.
  Put16(archive, static_cast<std::uint32_t>(members.size()));
  Put16(archive, static_cast<std::uint32_t>(members.size()));
  Put32(archive, static_cast<std::uint32_t>(directory.size()));
  Put32(archive, directoryOffset);
  Put16(archive, static_cast<std::uint32_t>(comment.size()));
  archive += comment;
  return archive;
}
