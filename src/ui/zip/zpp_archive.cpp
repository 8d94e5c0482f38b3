/*
 * Parses a ZIP archive held in memory and registers its members with the global index.
 * Construction finds the end-of-central-directory record by scanning back from the end, reads its
 * counts and an optional comment whose settings give the archive's priority and directory prefix,
 * then walks the central directory, checks each member's local header against its central record
 * and notes where its data begins. Members are keyed by prefix plus normalised name, and the
 * destructor removes them from the index again. Structures that do not fit the bytes or disagree
 * throw zppError, and multi-disk archives are refused.
 */
#include "ui/zip/zpp_archive.h"

#include <charconv>
#include <iostream>

#include "ui/zip/zpp_comment.h"
#include "ui/zip/zpp_error.h"
#include "ui/zip/zpp_index.h"

namespace {

constexpr std::uint32_t kEndOfCentralDirectoryMagic = 0x06054b50;
constexpr std::uint32_t kCentralHeaderMagic = 0x02014b50;
constexpr std::uint32_t kLocalHeaderMagic = 0x04034b50;
constexpr std::size_t kEndOfCentralDirectorySize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kSearchWindow = 65535;
constexpr std::size_t kSearchBlock = 1028;
constexpr std::size_t kSearchStep = 1024;  // blocks overlap by 4 bytes: no signature falls between

// Little-endian fields of a record that the caller has checked lies inside the bytes.
class RecordReader {
 public:
  RecordReader(std::span<const char> bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Take(4)); }

 private:
  // Bytes are assembled from last to first, so the first byte is the lowest: the bytes 50 4B 05 06
  // read as 0x06054b50.
  std::uint32_t Take(std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
    at_ += n;
    return v;
  }
  std::span<const char> bytes_;
  std::size_t at_;
};

// Written as a subtraction after checking offset, so offset plus length can never wrap around.
bool Fits(std::span<const char> bytes, std::size_t offset, std::size_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

bool IsMagicAt(std::span<const char> bytes, std::size_t at) {
  return RecordReader(bytes, at).U32() == kEndOfCentralDirectoryMagic;
}

std::string NormalisedPrefix(const std::string& prefix) {
  std::string out = zppNormaliseName(prefix);
  // An empty prefix stays empty so unprefixed names keep their form; a non-empty one ends in a
  // slash before member names are appended.
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace

// Returns the offset of the signature nearest the end within the final 65535 bytes, or 0 when
// there is none; 0 means not found, so offset 0 itself is never reported.
std::size_t zppFindEndOfCentralDirectory(std::span<const char> bytes) {
  if (bytes.size() < 4) return 0;
  const std::size_t windowStart = bytes.size() > kSearchWindow ? bytes.size() - kSearchWindow : 0;
  // Blocks of 1028 bytes step back by 1024; the last one is shortened to start exactly at
  // windowStart, which ends the loop. Example: a 100-byte archive is one block from 0 to 100.
  for (std::size_t blockEnd = bytes.size();; blockEnd -= kSearchStep) {
    const std::size_t blockStart = blockEnd - std::min(kSearchBlock, blockEnd - windowStart);
    // Candidates run from blockEnd - 4 down to blockStart, so each 4-byte read stays inside the
    // block.
    for (std::size_t at = blockEnd - 4 + 1; at-- > blockStart;) {
      if (at > 0 && IsMagicAt(bytes, at)) return at;
    }
    if (blockStart == windowStart) return 0;
  }
}

zppArchive::zppArchive(std::string name, std::string bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)) {
  // The end record supplies the offset, count, priority and prefix the directory walk and
  // registration need; members are registered only after the whole directory is parsed, so a throw
  // leaves the index untouched and, the object never being constructed, the destructor does not
  // run.
  ParseEndOfCentralDirectory();
  ParseCentralDirectory();
  zppIndex::Global().AddMembers(this, entries_, priority_);
}

// Entries point back at this archive, so they must leave the index before it goes.
zppArchive::~zppArchive() {
  zppIndex::Global().RemoveMembers(this);
}

void zppArchive::ParseEndOfCentralDirectory() {
  const std::size_t at = zppFindEndOfCentralDirectory(bytes_);
  if (at == 0) throw zppError("zppParseZip: can't find end-of-central directory record");
  // A signature close to the end can leave fewer than 22 bytes after it, so the full record is
  // checked here.
  if (!Fits(bytes_, at, kEndOfCentralDirectorySize)) {
    throw zppError("zppParseZip: can't read end-of-central directory record");
  }
  RecordReader r(bytes_, at);
  if (r.U32() != kEndOfCentralDirectoryMagic) {
    throw zppError("zppParseZip: invalid end of central dir magic #");
  }
  eocd_.diskNumber = r.U16();
  eocd_.centralDirectoryDisk = r.U16();
  eocd_.entriesOnDisk = r.U16();
  eocd_.totalEntries = r.U16();
  eocd_.centralDirectorySize = r.U32();
  eocd_.centralDirectoryOffset = r.U32();
  eocd_.commentLength = r.U16();
  // Only single-disk archives pass: both disk numbers 0 and this disk holding every entry.
  if (eocd_.diskNumber != 0 || eocd_.centralDirectoryDisk != 0 ||
      eocd_.entriesOnDisk != eocd_.totalEntries) {
    throw zppError("zppParseZip: multi-disk archives not supported.");
  }
  // The comment follows the 22-byte record directly.
  if (eocd_.commentLength > 0) ReadComment(at + kEndOfCentralDirectorySize);
}

void zppArchive::ReadComment(std::size_t offset) {
  if (offset > bytes_.size()) throw zppError("Can't seek past End-of-Central-Dir to get comment");
  if (!Fits(bytes_, offset, eocd_.commentLength)) throw zppError("error reading zip comment");
  zppCommentSettings settings =
      zppParseComment(std::string_view(bytes_).substr(offset, eocd_.commentLength));
  // Comment parse errors are printed but do not fail the archive; a newline is added when the
  // message lacks one.
  if (!settings.error.empty()) {
    std::cout << settings.error;
    if (settings.error.back() != '\n') std::cout << '\n';
  }
  commentValues_ = std::move(settings.values);
  if (const auto it = commentValues_.find("ZPP_PRIORITY"); it != commentValues_.end()) {
    const std::string& v = it->second;
    int priority = 0;
    // The value must be an integer filling the whole string: "12" is taken, while "12a" or " 12"
    // leaves priority_ as it was.
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), priority);
    if (ec == std::errc() && end == v.data() + v.size()) priority_ = priority;
  }
  if (const auto it = commentValues_.find("ZPP_DIR_PREFIX"); it != commentValues_.end()) {
    dirPrefix_ = NormalisedPrefix(it->second);
  }
}

void zppArchive::ParseCentralDirectory() {
  std::size_t offset = eocd_.centralDirectoryOffset;
  // ReadCentralRecord advances offset past each record, so records are read back to back from the
  // directory's stated offset.
  for (unsigned i = 0; i < eocd_.totalEntries; ++i) {
    zppZipEntry entry = ReadCentralRecord(offset);
    CheckLocalHeader(entry);
    // The first of two members with one name stays, as between archives of equal priority.
    entries_.try_emplace(dirPrefix_ + zppNormaliseName(entry.name), std::move(entry));
  }
}

zppZipEntry zppArchive::ReadCentralRecord(std::size_t& offset) const {
  if (offset > bytes_.size()) throw zppError("Can't seek to central directory record");
  if (!Fits(bytes_, offset, kCentralHeaderSize)) {
    throw zppError("Can't read central directory record");
  }
  RecordReader r(bytes_, offset);
  if (r.U32() != kCentralHeaderMagic) throw zppError("Invalid magic number in central file header");
  zppZipEntry e;
  e.archive = this;
  e.versionMadeBy = r.U16();
  e.version = r.U16();
  e.bitFlag = r.U16();
  e.method = r.U16();
  e.modTime = r.U16();
  e.modDate = r.U16();
  e.crc32 = r.U32();
  e.cmpSize = r.U32();
  e.realSize = r.U32();
  e.fnLength = r.U16();
  e.extraLength = r.U16();
  e.commentLength = r.U16();
  e.diskStart = r.U16();
  e.internalAttr = r.U16();
  e.externalAttr = r.U32();
  e.localOffset = r.U32();
  // Only the name is bounds-checked; the extra field and comment are skipped by their lengths
  // without being read.
  if (!Fits(bytes_, offset + kCentralHeaderSize, e.fnLength)) {
    throw zppError("Can't read filename from central directory");
  }
  e.name.assign(bytes_, offset + kCentralHeaderSize, e.fnLength);
  offset += kCentralHeaderSize + e.fnLength + e.extraLength + e.commentLength;
  return e;
}

void zppArchive::CheckLocalHeader(zppZipEntry& e) const {
  if (e.localOffset > bytes_.size()) throw zppError("Can't seek to local file header");
  if (!Fits(bytes_, e.localOffset, kLocalHeaderSize)) throw zppError("Can't read local header");
  RecordReader r(bytes_, e.localOffset);
  if (r.U32() != kLocalHeaderMagic) throw zppError("Local file header invalid magic number");
  // Each mismatch throws with the field's name, so the first disagreeing field is the one
  // reported.
  const auto expect = [](bool same, const char* field) {
    if (!same) throw zppError(std::string("local/central header mismatch: ") + field);
  };
  // The local header repeats the central fields from the version needed on, in the same order, so
  // they are compared as read; version-made-by and the fields after the lengths have no local
  // counterpart.
  expect(r.U16() == e.version, "version");
  expect(r.U16() == e.bitFlag, "bitFlag");
  expect(r.U16() == e.method, "method");
  expect(r.U16() == e.modTime, "modTime");
  expect(r.U16() == e.modDate, "modDate");
  expect(r.U32() == e.crc32, "crc32");
  expect(r.U32() == e.cmpSize, "cmpSize");
  expect(r.U32() == e.realSize, "realSize");
  const std::uint16_t fnLength = r.U16();
  const std::uint16_t extraLength = r.U16();
  expect(fnLength == e.fnLength, "fnLength");
  expect(extraLength == e.extraLength, "extraLength");
  // Computed in 64 bits, so a local offset near the 32-bit limit plus header, name and extra
  // lengths cannot wrap.
  e.dataOffset = std::uint64_t{e.localOffset} + kLocalHeaderSize + fnLength + extraLength;
}
