#pragma once
// Checking the game folder against the signed release ("verify game files"): the archives' signed
// indexes say which file the chain of versions up to the installed one wrote last, with its size
// and SHA-256; each is hashed in the game folder, on every core. Files no archive wrote (saves,
// logs, settings) are not looked at.

#include <string>
#include <utility>
#include <vector>

#include "patch/patch_version.h"
#include "patch/release/archive_index.h"

class PatchSession;

// A file of the release as the game folder should hold it: the newest member of that name.
struct ExpectedFile {
  std::string name;  // as the archive names it
  PatchVersion version;
  IndexedMember member;
};

struct FileFinding {
  enum class Kind { kMissing, kDamaged };
  std::string name;
  Kind kind;
};

// The newest copy of every file the indexes' archives write, in version order of `indexes`:
// names compared as the unpacker treats them (either separator, any letter case); folders and
// names the unpacker would refuse left out.
std::vector<ExpectedFile> ExpectedFiles(
    const std::vector<std::pair<PatchVersion, ArchiveIndex>>& indexes);

// The expected files that the game folder (the working directory) lacks, or holds with another
// size or SHA-256, or as anything but a regular file; in the order given.
std::vector<FileFinding> FindDamagedFiles(const std::vector<ExpectedFile>& files);

// With release keys: verifies the release, fetches the indexes of the chain up to the installed
// version (each bounded and checked by its signed size and SHA-256) and returns what they expect.
// Throws eThrowType as the update does (kNoConnection, kFailed with the session's failure cause);
// a release without indexes, or a patcher without keys, fails with a cause that says so.
std::vector<ExpectedFile> FetchExpectedFiles(PatchSession& app);
