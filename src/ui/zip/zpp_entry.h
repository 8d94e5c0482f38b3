#pragma once
// One member of an open archive, as its central directory record describes it.

#include <cstdint>
#include <string>

class zppArchive;

struct zppZipEntry {
  const zppArchive* archive = nullptr;
  std::string name;  // as stored, before normalisation
  std::uint16_t versionMadeBy = 0;
  std::uint16_t version = 0;  // version needed to extract
  std::uint16_t bitFlag = 0;
  std::uint16_t method = 0;
  std::uint16_t modTime = 0;
  std::uint16_t modDate = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t cmpSize = 0;
  std::uint32_t realSize = 0;
  std::uint16_t fnLength = 0;
  std::uint16_t extraLength = 0;
  std::uint16_t commentLength = 0;
  std::uint16_t diskStart = 0;
  std::uint16_t internalAttr = 0;
  std::uint32_t externalAttr = 0;
  std::uint32_t localOffset = 0;
  std::uint64_t dataOffset = 0;  // first byte of the member's data, behind its local header
};

// Lookup form of a member name: backslashes become "/", ASCII letters lower case.
std::string zppNormaliseName(std::string_view name);
