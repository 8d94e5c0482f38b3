#pragma once
// One opened zip archive held in memory. Opening parses the whole central directory and checks
// every member's local header against it; the members then go into the process-wide index
// (zpp_index.h), from which the destructor takes them out again.
//
// Accepted: single-disk archives whose end-of-central-directory record lies in the last 65535
// bytes, members without data descriptors. Anything else throws zppError and leaves no trace in
// the index.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "ui/zip/zpp_entry.h"

class zppArchive {
 public:
  static constexpr int kDefaultPriority = 0;

  // Takes the archive image `bytes` (the archive's source stream) and parses it.
  zppArchive(std::string name, std::string bytes);
  ~zppArchive();
  zppArchive(const zppArchive&) = delete;
  zppArchive& operator=(const zppArchive&) = delete;

  const std::string& name() const { return name_; }
  int priority() const { return priority_; }
  const std::string& dirPrefix() const { return dirPrefix_; }
  const std::map<std::string, std::string>& commentValues() const { return commentValues_; }
  // This archive's members by normalised name (with the directory prefix in front).
  const std::map<std::string, zppZipEntry>& entries() const { return entries_; }
  std::span<const char> bytes() const { return bytes_; }

 private:
  struct EndOfCentralDirectory {
    std::uint16_t diskNumber = 0;
    std::uint16_t centralDirectoryDisk = 0;
    std::uint16_t entriesOnDisk = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t centralDirectorySize = 0;
    std::uint32_t centralDirectoryOffset = 0;
    std::uint16_t commentLength = 0;
  };

  void ParseEndOfCentralDirectory();
  void ReadComment(std::size_t eocdOffset);
  void ParseCentralDirectory();
  zppZipEntry ReadCentralRecord(std::size_t& offset) const;
  void CheckLocalHeader(zppZipEntry& entry) const;

  std::string name_;
  std::string bytes_;
  int priority_ = kDefaultPriority;
  std::string dirPrefix_;
  EndOfCentralDirectory eocd_;
  std::map<std::string, std::string> commentValues_;
  std::map<std::string, zppZipEntry> entries_;
};

// The offset of the end-of-central-directory signature nearest to the end of `bytes`, searched
// backwards over the last 65535 bytes in overlapping blocks; 0 when there is none (a signature at
// offset 0 does not count).
std::size_t zppFindEndOfCentralDirectory(std::span<const char> bytes);
