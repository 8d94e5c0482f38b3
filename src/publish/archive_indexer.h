#pragma once
// The index of a version archive (patch/release/archive_index.h), read from the archive itself:
// every member's name, sizes, CRC-32, method and local header's offset from the zip directory,
// and its SHA-256 from its inflated bytes, so that an index can only say what the archive holds.

#include <filesystem>
#include <string>

#include "patch/release/archive_index.h"

namespace publish {

// Throws PublishError (kExitDataError) when the file is no readable zip archive.
ArchiveIndex IndexArchive(const std::filesystem::path& archive, const std::string& archivePath);

}  // namespace publish
