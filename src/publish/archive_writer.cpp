/*
 * Writes zip archives through minizip into a ByteSink, with the byte layout fixed by the members
 * alone. Add and AddFile each open a member, stream its bytes and close it, recording where its
 * local header began. Finish closes minizip, then patches the method field of each member of an
 * unknown method in both headers. It also rewrites the end of an archive of 65535 or more members
 * so that the full count is kept. After Finish, Impl::zip is null and any further Add throws.
 */
#include "publish/archive_writer.h"

#include <minizip/zip.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace publish {
namespace {

constexpr uLong kDosDate1980 = ((0UL << 9) | (1UL << 5) | 1UL) << 16;  // 1980-01-01 00:00
constexpr unsigned long kMadeOnUnix = (3UL << 8) | 20;
constexpr int kDeflateMemoryLevel = 9;
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFULL;
// Byte offsets of the method field inside a local file header and inside a central directory
// record, and the fixed size of such a record before its name.
constexpr std::size_t kLocalHeaderMethodOffset = 8;
constexpr std::size_t kCentralRecordMethodOffset = 10;
constexpr std::size_t kCentralRecordFixedSize = 46;
constexpr std::size_t kReadPiece = 1 << 20;

// Little-endian, lowest byte first: Little(0x1234, 2) gives the bytes 0x34 then 0x12. ReadLittle
// reverses it, reading `count` bytes starting at `at`.
std::string Little(std::uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

std::uint64_t ReadLittle(std::string_view bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

// The end of an archive of more than 65534 members: minizip writes the zip64 end records only
// for an archive past 4 GiB, so a smaller one would tell readers it holds 65535 members. The end
// record is written again behind a zip64 end record and its locator, which count them all.
bool CountAllMembers(ByteSink& sink, std::uint64_t end, std::size_t commentSize,
                     std::uint64_t members) {
  // Below 65535 members the 16-bit counts of the plain end record hold the real number, so nothing
  // is rewritten.
  if (members < 0xFFFF) return true;
  const std::uint64_t endRecord = end - kEndRecordSize - commentSize;
  std::string record;
  std::string before;
  if (!sink.ReadAt(endRecord, kEndRecordSize + commentSize, record) ||
      ReadLittle(record, 0, 4) != kEndSignature) {
    return false;
  }
  // A zip64 locator right before the end record means minizip already wrote the zip64 records, so
  // nothing is added.
  if (endRecord >= kZip64LocatorSize && sink.ReadAt(endRecord - kZip64LocatorSize, 4, before) &&
      ReadLittle(before, 0, 4) == kZip64LocatorSignature) {
    return true;  // minizip counted them itself
  }
  const std::uint64_t centralSize = ReadLittle(record, 12, 4);
  const std::uint64_t centralOffset = ReadLittle(record, 16, 4);
  // The zip64 end record takes the place of the old end record. Its size field counts the record
  // without its first 12 bytes (56 - 12 = 44), and it carries the full member count twice along
  // with the central directory's size and offset.
  const std::string zip64 = Little(0x06064b50, 4) + Little(kZip64EndRecordSize - 12, 8) +
                            Little(45, 2) + Little(45, 2) + Little(0, 4) + Little(0, 4) +
                            Little(members, 8) + Little(members, 8) + Little(centralSize, 8) +
                            Little(centralOffset, 8);
  // The locator points at endRecord, where the zip64 end record now begins, and the plain end
  // record moves 76 bytes further on.
  const std::string locator =
      Little(kZip64LocatorSignature, 4) + Little(0, 4) + Little(endRecord, 8) + Little(1, 4);
  // Both 16-bit counts, at bytes 8 and 10 of the end record, become 0xFFFF so readers take the
  // counts from the zip64 record.
  record.replace(8, 4, Little(0xFFFF, 2) + Little(0xFFFF, 2));
  return sink.WriteAt(endRecord, zip64 + locator + record);
}

}  // namespace

struct ZipArchiveWriter::Impl {
  std::unique_ptr<ByteSink> sink;
  SinkCursor cursor;
  zipFile zip = nullptr;
  // minizip refuses method numbers of its own choosing even for raw data, so such members are
  // written as stored and their method field is set once the central directory is out.
  struct Member {
    std::uint64_t localHeader;
    std::size_t nameLength;
    std::uint16_t method;
  };
  std::vector<Member> members;
  // The walk over the central directory assumes records without extra fields.
  bool anyZip64 = false;

  void Open(std::string_view name, int method, bool raw, unsigned unixMode, bool zip64) {
    if (zip == nullptr) throw ArchiveWriteError("the archive is already finished");
    zip_fileinfo info{};
    info.dosDate = kDosDate1980;
    // The Unix mode goes into the high 16 bits of the external attributes together with the
    // regular-file type. For example, 0755 becomes (S_IFREG | 0755) << 16.
    if (unixMode != 0) info.external_fa = static_cast<uLong>(S_IFREG | (unixMode & 07777)) << 16;
    const std::string nameText(name);
    if (zipOpenNewFileInZip4_64(zip, nameText.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                method, Z_BEST_COMPRESSION, raw ? 1 : 0, -MAX_WBITS,
                                kDeflateMemoryLevel, Z_DEFAULT_STRATEGY, nullptr, 0,
                                unixMode != 0 ? kMadeOnUnix : 0, 0, zip64 ? 1 : 0) != ZIP_OK) {
      throw ArchiveWriteError("cannot add \"" + nameText + "\" to the archive");
    }
    // A member past 4 GiB, or one starting beyond that offset, makes minizip add zip64 extra
    // fields. That breaks Finish's fixed-size walk, which is why it is remembered.
    anyZip64 |= zip64 || cursor.position >= kZip64Threshold;
  }

  void Write(std::string_view bytes, std::string_view name) {
    while (!bytes.empty()) {
      // Bytes are passed in pieces of at most 1 MiB because zipWriteInFileInZip takes an unsigned
      // length.
      const auto piece = static_cast<unsigned>(std::min(bytes.size(), kReadPiece));
      if (zipWriteInFileInZip(zip, bytes.data(), piece) != ZIP_OK)
        throw ArchiveWriteError("cannot write \"" + std::string(name) + "\" into the archive");
      bytes.remove_prefix(piece);
    }
  }

  void Close(std::string_view name, int rc) {
    if (rc != ZIP_OK)
      throw ArchiveWriteError("cannot finish \"" + std::string(name) + "\" in the archive");
  }
};

ZipArchiveWriter::ZipArchiveWriter(std::unique_ptr<ByteSink> sink) : impl_(new Impl) {
  impl_->sink = std::move(sink);
  impl_->cursor.sink = impl_->sink.get();
  zlib_filefunc64_def functions = SinkFunctions(impl_->cursor);
  impl_->zip = zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &functions);
  if (impl_->zip == nullptr) throw ArchiveWriteError("cannot start the archive");
}

ZipArchiveWriter::~ZipArchiveWriter() {
  if (impl_->zip != nullptr) zipClose(impl_->zip, nullptr);
}

void ZipArchiveWriter::Add(const ZipMember& member) {
  // Any method other than 0 or 8 is written as raw stored data; its real number is patched in by
  // Finish.
  const bool known = member.method == 0 || member.method == Z_DEFLATED;
  const std::uint64_t localHeader = impl_->cursor.position;
  impl_->Open(member.name, known ? member.method : 0, !known, member.unixMode,
              member.data.size() >= kZip64Threshold);
  impl_->Write(member.data, member.name);
  if (known) {
    impl_->Close(member.name, zipCloseFileInZip(impl_->zip));
  } else {
    // Raw data gets no CRC from minizip, so it is computed here and passed to the raw close with
    // the size.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(member.data.data()),
                           static_cast<uInt>(member.data.size()));
    impl_->Close(member.name, zipCloseFileInZipRaw64(impl_->zip, member.data.size(), crc));
  }
  impl_->members.push_back({localHeader, member.name.size(), member.method});
}

void ZipArchiveWriter::AddFile(std::string_view name, const std::filesystem::path& source,
                               unsigned unixMode) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(source, error);
  std::ifstream in(source, std::ios::binary);
  if (error || !in) throw ArchiveWriteError("cannot read " + source.string());
  const std::uint64_t localHeader = impl_->cursor.position;
  impl_->Open(name, Z_DEFLATED, false, unixMode, size >= kZip64Threshold);
  std::string buffer(kReadPiece, '\0');
  // The last read fails with a partial gcount, and those bytes are still written. Only a bad()
  // stream counts as a read error.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    impl_->Write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())), name);
  }
  if (in.bad()) throw ArchiveWriteError("cannot read " + source.string());
  impl_->Close(name, zipCloseFileInZip(impl_->zip));
  impl_->members.push_back({localHeader, name.size(), Z_DEFLATED});
}

void ZipArchiveWriter::Finish(std::string_view comment) {
  if (comment.size() > 0xFFFF || comment.find('\0') != std::string_view::npos)
    throw ArchiveWriteError("the archive comment is longer than 65535 bytes or holds a NUL");
  const bool unknownMethods =
      std::any_of(impl_->members.begin(), impl_->members.end(),
                  [](const Impl::Member& m) { return m.method != 0 && m.method != Z_DEFLATED; });
  // Patching needs the walk over the central directory, which fails with zip64 extra fields, so
  // the two cannot be combined.
  if (unknownMethods && impl_->anyZip64)
    throw ArchiveWriteError("a member of an unknown method cannot be in an archive of 4 GiB");
  // Before zipClose the sink's end is where the central directory will start.
  std::uint64_t central = impl_->cursor.end;
  const std::string commentText(comment);
  const int rc = zipClose(impl_->zip, commentText.empty() ? nullptr : commentText.c_str());
  // Cleared at once so the destructor never closes the archive a second time, even when the check
  // below throws.
  impl_->zip = nullptr;
  if (rc != ZIP_OK || impl_->cursor.failed) throw ArchiveWriteError("cannot finish the archive");
  for (const Impl::Member& member : impl_->members) {
    if (member.method != 0 && member.method != Z_DEFLATED) {
      const std::string method = Little(member.method, 2);
      if (!impl_->sink->WriteAt(member.localHeader + kLocalHeaderMethodOffset, method) ||
          !impl_->sink->WriteAt(central + kCentralRecordMethodOffset, method))
        throw ArchiveWriteError("cannot finish the archive");
    }
    // Each central record is 46 bytes plus its name. Minizip writes them in the order the members
    // were added, which the members vector keeps.
    central += kCentralRecordFixedSize + member.nameLength;
  }
  // After zipClose, cursor.end is the end of the whole archive including the comment, which
  // CountAllMembers counts back from.
  if (!CountAllMembers(*impl_->sink, impl_->cursor.end, comment.size(), impl_->members.size()) ||
      !impl_->sink->Finish()) {
    throw ArchiveWriteError("cannot finish the archive");
  }
}

std::string BuildZipArchive(const std::vector<ZipMember>& members, std::string_view comment) {
  std::string archive;
  ZipArchiveWriter writer(std::make_unique<StringSink>(archive));
  for (const ZipMember& member : members) writer.Add(member);
  writer.Finish(comment);
  return archive;
}

void WriteZipArchive(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
  auto sink = std::make_unique<FileSink>(path);
  if (!sink->is_open()) throw ArchiveWriteError("cannot create " + path.string());
  ZipArchiveWriter writer(std::move(sink));
  for (const ZipMember& member : members) writer.Add(member);
  writer.Finish();
}

}  // namespace publish
