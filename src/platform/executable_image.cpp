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
};

constexpr ElfLayout kElf32{52, 28, 32, 40, 42, 44, 46, 48, 4, 32, 40, 4, 16};
constexpr ElfLayout kElf64{64, 32, 40, 52, 54, 56, 58, 60, 8, 56, 64, 8, 32};

constexpr std::uint16_t kExtendedNumbering = 0xFFFF;

std::uint64_t ReadLe(const std::string& bytes, std::size_t at, std::size_t size) {
  std::uint64_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::optional<std::string> ReadAt(std::ifstream& in, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  if (static_cast<std::size_t>(in.gcount()) != size) return std::nullopt;
  return bytes;
}

// The end of `length` bytes from `offset` when they stay within the file.
std::optional<std::uint64_t> RangeEnd(std::uint64_t offset, std::uint64_t length,
                                      std::uint64_t fileSize) {
  if (offset > fileSize || length > fileSize - offset) return std::nullopt;
  return offset + length;
}

// Counts and entry sizes of the header tables are 16-bit, so their product cannot overflow.
std::optional<std::uint64_t> TableEnd(std::uint64_t offset, std::uint64_t count,
                                      std::uint64_t entrySize, std::uint64_t fileSize) {
  return RangeEnd(offset, count * entrySize, fileSize);
}

}  // namespace

std::int64_t ExecutableImageSize(const std::filesystem::path& executable) {
  std::error_code ec;
  const std::uint64_t fileSize = std::filesystem::file_size(executable, ec);
  std::ifstream in(executable, std::ios::binary);
  if (ec || !in) return -1;

  const auto ident = ReadAt(in, 0, 16);
  if (!ident || ident->compare(0, 4,
                               "\x7F"
                               "ELF") != 0)
    return -1;
  const char elfClass = (*ident)[4];
  if ((elfClass != 1 && elfClass != 2) || (*ident)[5] != 1 || (*ident)[6] != 1) return -1;
  const ElfLayout& l = elfClass == 1 ? kElf32 : kElf64;

  const auto header = ReadAt(in, 0, l.headerSize);
  if (!header || ReadLe(*header, l.ehsize, 2) != l.headerSize) return -1;
  const std::uint64_t phoff = ReadLe(*header, l.phoff, l.addressSize);
  const std::uint64_t shoff = ReadLe(*header, l.shoff, l.addressSize);
  const std::uint64_t phnum = ReadLe(*header, l.phnum, 2);
  const std::uint64_t shnum = ReadLe(*header, l.shnum, 2);
  if (phnum == kExtendedNumbering || (shnum == 0 && shoff != 0)) return -1;
  if (phnum > 0 && ReadLe(*header, l.phentsize, 2) != l.programHeaderSize) return -1;
  if (shnum > 0 && ReadLe(*header, l.shentsize, 2) != l.sectionHeaderSize) return -1;

  const auto sectionsEnd = TableEnd(shoff, shnum, l.sectionHeaderSize, fileSize);
  const auto segmentsEnd = TableEnd(phoff, phnum, l.programHeaderSize, fileSize);
  if (!sectionsEnd || !segmentsEnd) return -1;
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
  return static_cast<std::int64_t>(size);
}

}  // namespace platform
