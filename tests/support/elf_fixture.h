#pragma once
// Small ELF files for the image-size reader: a header, a program header table right behind it,
// a section header table of zero bytes, and zero padding up to the file size asked for.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ElfShape {
  int elfClass = 2;   // 1: 32-bit, 2: 64-bit
  int byteOrder = 1;  // 1: little-endian, 2: big-endian
  std::vector<std::pair<std::uint64_t, std::uint64_t>> segments{};  // file offset, file size
  std::uint64_t sectionTableOffset = 0;
  std::uint16_t sectionCount = 0;
  std::uint16_t sectionEntrySize = 0;  // 0: the class's own size
  std::uint64_t fileSize = 0;          // grown to hold the tables when smaller
};

inline void PutLe(std::string& out, std::size_t at, std::uint64_t value, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string MakeElf(const ElfShape& shape) {
  const bool is64 = shape.elfClass == 2;
  const std::size_t headerSize = is64 ? 64 : 52;
  const std::size_t phentsize = is64 ? 56 : 32;
  const std::size_t shentsize = shape.sectionEntrySize ? shape.sectionEntrySize : (is64 ? 64 : 40);
  const std::size_t address = is64 ? 8 : 4;
  const std::size_t phoff = headerSize;
  std::uint64_t size = std::max<std::uint64_t>(
      {shape.fileSize, phoff + shape.segments.size() * phentsize,
       shape.sectionTableOffset + std::uint64_t{shape.sectionCount} * shentsize});
  std::string elf(size, '\0');
  elf.replace(0, 4,
              "\x7F"
              "ELF");
  elf[4] = static_cast<char>(shape.elfClass);
  elf[5] = static_cast<char>(shape.byteOrder);
  elf[6] = 1;
  PutLe(elf, 16, 2, 2);  // executable
  PutLe(elf, 18, 62, 2);
  PutLe(elf, 20, 1, 4);
  const std::size_t tables = 24 + address;  // e_phoff follows e_entry
  PutLe(elf, tables, shape.segments.empty() ? 0 : phoff, address);
  PutLe(elf, tables + address, shape.sectionTableOffset, address);
  const std::size_t sizes = tables + 2 * address + 4;  // e_ehsize follows e_flags
  PutLe(elf, sizes, headerSize, 2);
  PutLe(elf, sizes + 2, phentsize, 2);
  PutLe(elf, sizes + 4, shape.segments.size(), 2);
  PutLe(elf, sizes + 6, shentsize, 2);
  PutLe(elf, sizes + 8, shape.sectionCount, 2);
  for (std::size_t i = 0; i < shape.segments.size(); ++i) {
    const std::size_t at = phoff + i * phentsize;
    PutLe(elf, at, 1, 4);  // loadable
    PutLe(elf, at + (is64 ? 8 : 4), shape.segments[i].first, address);
    PutLe(elf, at + (is64 ? 32 : 16), shape.segments[i].second, address);
  }
  return elf;
}

}  // namespace testing_support
