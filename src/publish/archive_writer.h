#pragma once
// Zip archives whose bytes depend on their members alone: the version archives of a release, the
// resource archive of the build and the tests' fixtures. Members keep the order given, every time
// stamp is 1980-01-01 00:00, deflate runs at its highest level and no member carries an extra
// field (a member of 4 GiB or more gets the zip64 one it needs), so that the same members always
// give the same bytes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "publish/zip_output.h"

namespace publish {

struct ZipMember {
  std::string name;
  std::string data;
  // 0 stores the bytes, 8 deflates them; any other value stores them under that method number,
  // which gives fixtures of methods a reader does not know.
  std::uint16_t method = 8;
  // The permission bits of a Unix file (e.g. 0755); 0 records none.
  unsigned unixMode = 0;
};

class ArchiveWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes one archive member by member; every failure throws ArchiveWriteError.
class ZipArchiveWriter {
 public:
  explicit ZipArchiveWriter(std::unique_ptr<ByteSink> sink);
  ~ZipArchiveWriter();
  ZipArchiveWriter(const ZipArchiveWriter&) = delete;
  ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

  void Add(const ZipMember& member);
  // The file at `source`, deflated under `name` and read piece by piece, so that a member may be
  // larger than the memory.
  void AddFile(std::string_view name, const std::filesystem::path& source, unsigned unixMode);
  // Writes the central directory with `comment` (at most 65535 bytes, no NUL) and finishes the
  // sink. Without it the output is incomplete.
  void Finish(std::string_view comment = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The whole archive image.
std::string BuildZipArchive(const std::vector<ZipMember>& members, std::string_view comment = {});

// Writes the archive to `path` (created or truncated, flushed to the disk).
void WriteZipArchive(const std::filesystem::path& path, const std::vector<ZipMember>& members);

}  // namespace publish
