#pragma once
// The patcher's own identity: the MD5 digest of its executable, as 32 lower-case hexadecimal
// digits. Published by the operators as "patcher.id" and compared at every run.

#include <filesystem>
#include <optional>
#include <string>

class PatchSession;

// The digest of a file's bytes; nothing when the file cannot be read.
std::optional<std::string> FileMd5Hex(const std::filesystem::path& path);

// Computes the digest of `executable` (the running program unless given), keeps it in the
// application object and, when `fileName` is not empty, writes the 32 digits to that file.
// False when the executable cannot be read or the file cannot be written.
bool MakePatcherIdentity(PatchSession& app, const std::wstring& fileName,
                         const std::filesystem::path& executable = {});
