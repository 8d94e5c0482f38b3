/*
 * Reads a little-endian ELF file through its own stream on each call. ReadElfHeader checks the
 * identification bytes and picks the 32- or 64-bit field layout. ExecutableImageSize takes the
 * largest end among the ELF header, the section header table, the program header table and every
 * segment's file contents, and checks each range against the file size. ExecutableSection calls
 * ExecutableImageSize first as a gate. It then reads the section header table and the section-name
 * table, and returns the contents of the first section whose name matches.
 */
#include "platform/executable_image.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

namespace platform {
namespace {

// Field offsets and sizes of the two ELF classes that this reader needs.
struct ElfLayout {
  std::size_t headerSize;
  std::size_t phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum;  // in the ELF header
  std::size_t addressSize;                                               // 4 or 8
  std::size_t programHeaderSize, sectionHeaderSize;
  std::size_t segmentOffset, segmentFileSize;  // in a program header
  std::size_t shstrndx;                        // in the ELF header
  std::size_t sectionOffset, sectionSize;      // in a section header (its name comes first)
};

// Values follow the member order of ElfLayout, and the offsets are those the ELF format fixes for
// each class; e.g. the 64-bit section header table offset sits at byte 40 and is 8 bytes wide.
constexpr ElfLayout kElf32{52, 28, 32, 40, 42, 44, 46, 48, 4, 32, 40, 4, 16, 50, 16, 20};
constexpr ElfLayout kElf64{64, 32, 40, 52, 54, 56, 58, 60, 8, 56, 64, 8, 32, 62, 24, 32};

// In the ELF format this program-header count means the real count is stored elsewhere; this
// reader does not follow it and refuses such files.
constexpr std::uint16_t kExtendedNumbering = 0xFFFF;

// No bounds check, so the caller must keep at + size within bytes. The loop runs from the highest
// byte down, so each shift makes room for the next lower one; bytes 0x34 0x12 give 0x1234.
std::uint64_t ReadLe(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::optional<std::string> ReadAt(std::ifstream& in, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  // A previous short read leaves eof or fail set, which would make the following seekg fail;
  // clearing first lets one stream serve many reads.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::size_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

// The end of `length` bytes from `offset` when they stay within the file.
std::optional<std::uint64_t> RangeEnd(std::uint64_t offset, std::uint64_t length,
                                      std::uint64_t fileSize) {
  // Compared as a subtraction so the sum is never formed unless it fits. For example, offset
  // 2^64-1 with length 2 would wrap to 1. Checking offset <= fileSize first keeps the subtraction
  // from going below zero.
  if (offset > fileSize || length > fileSize - offset) return std::nullopt;
  return offset + length;
}

// Counts and entry sizes of the header tables are 16-bit, so their product cannot overflow.
std::optional<std::uint64_t> TableEnd(std::uint64_t offset, std::uint64_t count,
                                      std::uint64_t entrySize, std::uint64_t fileSize) {
  return RangeEnd(offset, count * entrySize, fileSize);
}

// The header of a little-endian ELF file and the layout of its class.
struct ElfHeader {
  const ElfLayout* layout = nullptr;
  std::string bytes;
};

std::optional<ElfHeader> ReadElfHeader(std::ifstream& in) {
  const auto ident = ReadAt(in, 0, 16);
  if (!ident || ident->compare(0, 4,
                               "\x7F"
                               "ELF") != 0)
    return std::nullopt;
  const char elfClass = (*ident)[4];
  // Byte 4 is the class (1 for 32-bit, 2 for 64-bit), byte 5 the data encoding (1 for
  // little-endian) and byte 6 the version, which must be 1.
  if ((elfClass != 1 && elfClass != 2) || (*ident)[5] != 1 || (*ident)[6] != 1) return std::nullopt;
  const ElfLayout& l = elfClass == 1 ? kElf32 : kElf64;
  auto header = ReadAt(in, 0, l.headerSize);
  // The header must declare the size its class implies, so every field offset of the layout lies
  // inside the bytes read.
  if (!header || ReadLe(*header, l.ehsize, 2) != l.headerSize) return std::nullopt;
  return ElfHeader{&l, std::move(*header)};
}

}  // namespace

std::optional<std::string> ExecutableSection(const std::filesystem::path& executable,
                                             std::string_view name, std::uint64_t maxBytes) {
  std::error_code ec;
  const std::uint64_t fileSize = std::filesystem::file_size(executable, ec);
  std::ifstream in(executable, std::ios::binary);
  // ExecutableImageSize returns -1 unless the section header table lies within the file, which is
  // what lets the table read below go unchecked.
  if (ec || !in || ExecutableImageSize(executable) < 0) return std::nullopt;
  const auto header = ReadElfHeader(in);
  if (!header) return std::nullopt;
  const ElfLayout& l = *header->layout;
  const std::uint64_t shoff = ReadLe(header->bytes, l.shoff, l.addressSize);
  const std::uint64_t shnum = ReadLe(header->bytes, l.shnum, 2);
  const std::uint64_t names = ReadLe(header->bytes, l.shstrndx, 2);
  // A zero count means there is no table to search, and the name-table index must point at an
  // existing entry.
  if (shnum == 0 || names >= shnum) return std::nullopt;
  // The image-size check above keeps the table within the file.
  const auto table = ReadAt(in, shoff, shnum * l.sectionHeaderSize);
  if (!table) return std::nullopt;
  const auto contents = [&](std::uint64_t index,
                            std::uint64_t limit) -> std::optional<std::string> {
    // index is always below shnum, and the table holds shnum entries, so the offsets stay inside
    // it.
    const std::size_t at = index * l.sectionHeaderSize;
    const std::uint64_t offset = ReadLe(*table, at + l.sectionOffset, l.addressSize);
    const std::uint64_t size = ReadLe(*table, at + l.sectionSize, l.addressSize);
    // The size is checked against the limit and the file before ReadAt allocates that many bytes.
    if (size > limit || !RangeEnd(offset, size, fileSize)) return std::nullopt;
    return ReadAt(in, offset, size);
  };
  constexpr std::uint64_t kMaxNameTableBytes = 1 << 20;
  const auto nameTable = contents(names, kMaxNameTableBytes);
  if (!nameTable) return std::nullopt;
  for (std::uint64_t i = 0; i < shnum; ++i) {
    // Every section header starts with a 4-byte offset of its name in the name table, in both
    // classes.
    const std::uint64_t nameAt = ReadLe(*table, i * l.sectionHeaderSize, 4);
    if (nameAt >= nameTable->size()) continue;
    const std::size_t nameEnd = nameTable->find('\0', nameAt);
    // A name with no terminating NUL is skipped rather than read past the table.
    if (nameEnd == std::string::npos) continue;
    if (std::string_view(*nameTable).substr(nameAt, nameEnd - nameAt) == name)
      return contents(i, maxBytes);
  }
  return std::nullopt;
}

std::int64_t ExecutableImageSize(const std::filesystem::path& executable) {
  std::error_code ec;
  const std::uint64_t fileSize = std::filesystem::file_size(executable, ec);
  std::ifstream in(executable, std::ios::binary);
  if (ec || !in) return -1;
  const auto elf = ReadElfHeader(in);
  if (!elf) return -1;
  const ElfLayout& l = *elf->layout;
  const std::string* const header = &elf->bytes;
  const std::uint64_t phoff = ReadLe(*header, l.phoff, l.addressSize);
  const std::uint64_t shoff = ReadLe(*header, l.shoff, l.addressSize);
  const std::uint64_t phnum = ReadLe(*header, l.phnum, 2);
  const std::uint64_t shnum = ReadLe(*header, l.shnum, 2);
  // A zero section count with a nonzero table offset means extended section numbering, where the
  // count is kept elsewhere.
  if (phnum == kExtendedNumbering || (shnum == 0 && shoff != 0)) return -1;
  // Entry sizes must match the class, so each entry can be read with the fixed offsets of the
  // layout.
  if (phnum > 0 && ReadLe(*header, l.phentsize, 2) != l.programHeaderSize) return -1;
  if (shnum > 0 && ReadLe(*header, l.shentsize, 2) != l.sectionHeaderSize) return -1;

  const auto sectionsEnd = TableEnd(shoff, shnum, l.sectionHeaderSize, fileSize);
  const auto segmentsEnd = TableEnd(phoff, phnum, l.programHeaderSize, fileSize);
  if (!sectionsEnd || !segmentsEnd) return -1;
  // Example: header 64, a section table at 10000 with 30 entries of 64 bytes ending at 11920, and
  // segments ending lower give 11920.
  std::uint64_t size = std::max<std::uint64_t>({l.headerSize, *sectionsEnd, *segmentsEnd});

  if (phnum > 0) {
    const auto table = ReadAt(in, phoff, phnum * l.programHeaderSize);
    if (!table) return -1;
    for (std::uint64_t i = 0; i < phnum; ++i) {
      const std::size_t at = i * l.programHeaderSize;
      const auto end = RangeEnd(ReadLe(*table, at + l.segmentOffset, l.addressSize),
                                ReadLe(*table, at + l.segmentFileSize, l.addressSize), fileSize);
      if (!end) return -1;
      size = std::max(size, *end);
    }
  }
  // size never exceeds fileSize, because each end is checked against it, so the cast cannot go
  // negative.
  return static_cast<std::int64_t>(size);
}

}  // namespace platform
