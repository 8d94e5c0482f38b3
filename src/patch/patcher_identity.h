#pragma once
// The patcher's own identity: the MD5 digest of its executable, as 32 lower-case hexadecimal
// digits. Published by the operators as "patcher.id" and compared at every run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class PatchSession;

// The digest of a file's bytes; nothing when the file cannot be read.
std::optional<std::string> FileMd5Hex(const std::filesystem::path& path);

// What a downloaded patcher is checked by, taken from one reading of the file, so that all three
// describe the same bytes even if the file changes meanwhile.
struct PatcherFileDigests {
  std::uint64_t size = 0;
  std::string md5;     // compared with "patcher.id"
  std::string sha256;  // compared with the signed release, and handed to the helper
};

// Nothing when the file cannot be read to its end.
std::optional<PatcherFileDigests> ReadPatcherDigests(const std::filesystem::path& path);

// Computes the digest of `executable` (the running program unless given), keeps it in the
// application object and, when `fileName` is not empty, writes the 32 digits to that file.
// False when the executable cannot be read or the file cannot be written.
bool MakePatcherIdentity(PatchSession& app, const std::wstring& fileName,
                         const std::filesystem::path& executable = {});
