#pragma once
// Checking the game folder against the signed release ("verify game files"): the archives' signed
// indexes say which file the chain of versions up to the installed one wrote last, with its size
// and SHA-256; each is hashed in the game folder, on every core. Files no archive wrote (saves,
// logs, settings) are not looked at.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "patch/patch_version.h"
#include "patch/release/archive_index.h"

class PatchSession;
struct ReleaseArchive;

// An archive of the chain with its signed index.
struct IndexedArchive {
  PatchVersion version;
  std::string path;  // below the patch server's folder: "1.0.2/GameData.zip"
  std::uint64_t size = 0;
  ArchiveIndex index;
};

// A file of the release as the game folder should hold it: the newest member of that name.
struct ExpectedFile {
  std::string name;  // as the archive names it
  std::string path;  // as unpacking writes it beneath the game folder (UTF-8)
  PatchVersion version;
  IndexedMember member;
  std::string archive;    // the archive that wrote it last (IndexedArchive::path)
  std::uint64_t end = 0;  // where the member ends at the latest in that archive
};

struct FileFinding {
  enum class Kind { kMissing, kDamaged };
  std::string name;
  Kind kind;
  std::size_t file;  // its place in the expected files
};

// The newest copy of every file the archives write, in the order given: names compared as the
// unpacker treats them (either separator, any letter case); folders and names the unpacker
// would refuse left out.
std::vector<ExpectedFile> ExpectedFiles(const std::vector<IndexedArchive>& archives);

// The expected files that the game folder (the working directory) lacks, or holds with another
// size or SHA-256, or as anything but a regular file; in the order given.
std::vector<FileFinding> FindDamagedFiles(const std::vector<ExpectedFile>& files);

// The indexes of `archives` from the patch server, fetched side by side, each bounded and checked
// by its signed size and SHA-256. Throws eThrowType as the update does (kFailed with the
// session's failure cause; a release refused when an index is not the signed one).
std::vector<IndexedArchive> FetchIndexes(PatchSession& app,
                                         const std::vector<const ReleaseArchive*>& archives);

// The files the chain of `archives` (from IndexedArchivesUpToInstalled) installed, as the game
// folder should hold them: their indexes fetched, and without the files the signed deletion list
// removes before every game start (fetched too, and refused when it is not the signed one).
// Throws eThrowType as FetchIndexes does.
std::vector<ExpectedFile> FetchInstalledFiles(PatchSession& app,
                                              const std::vector<const ReleaseArchive*>& archives);

// With release keys: verifies the release, fetches the indexes of the chain up to the installed
// version and returns what they expect. Throws eThrowType as the update does (kNoConnection,
// kFailed with the session's failure cause); a release without indexes, or a patcher without
// keys, fails with a cause that says so.
std::vector<ExpectedFile> FetchExpectedFiles(PatchSession& app);

// The archives of the verified release up to the installed version, all with an index; nothing
// (with the reason as the failure cause) when there is no release or one lacks its index. The
// pointers lead into the session's release.
std::optional<std::vector<const ReleaseArchive*>> IndexedArchivesUpToInstalled(PatchSession& app);
