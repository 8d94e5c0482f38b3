#include "publish/release_mirror.h"

#include <algorithm>
#include <fstream>
#include <tuple>
#include <vector>

#include "patch/release/release_manifest.h"
#include "platform/files.h"
#include "publish/publication_lock.h"
#include "publish/publish_error.h"
#include "publish/release_verifier.h"
#include "publish/server_layout.h"
#include "publish/staged_files.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

// When a file is renamed into place, in the order of a publication.
enum class Turn { kArchive, kOther, kCheckFile, kSignature, kManifest };

struct MirroredFile {
  Turn turn;
  fs::path relative;  // below the web root
};

bool Hidden(const fs::path& relative) {
  return std::any_of(relative.begin(), relative.end(),
                     [](const fs::path& part) { return part.string().starts_with("."); });
}

// A signed archive, its index or a chunked copy its index lists: "X.Y.Z/GameData.zip",
// "X.Y.Z/GameData.index.json" or "X.Y.Z/blocks/..." of the patch folder.
bool IsArchiveOrIndex(const fs::path& inPatchFolder) {
  const auto version = ParseCanonicalVersion(inPatchFolder.begin()->string());
  const std::string name = inPatchFolder.generic_string();
  return version && (name == ArchivePath(*version) || name == IndexPath(*version) ||
                     name.starts_with(VersionText(*version) + "/blocks/"));
}

// "a/b/" and "a/./b" as "a/b".
fs::path Folder(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

Turn TurnOf(const fs::path& file, const ServerLayout& layout) {
  if (Folder(file.parent_path()) == Folder(layout.checkFolder)) {
    if (file.filename() == kReleaseManifestName) return Turn::kManifest;
    if (file.filename() == kReleaseSignatureName) return Turn::kSignature;
    return Turn::kCheckFile;
  }
  const fs::path inPatchFolder = file.lexically_relative(Folder(layout.patchFolder));
  if (!inPatchFolder.empty() && *inPatchFolder.begin() != ".." && IsArchiveOrIndex(inPatchFolder)) {
    return Turn::kArchive;
  }
  return Turn::kOther;
}

// Every file of the web root but hidden ones, in the order they go into place.
std::vector<MirroredFile> FilesInPublicationOrder(const fs::path& webRoot,
                                                  const ServerLayout& layout) {
  std::vector<MirroredFile> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(webRoot, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(webRoot);
    if (Hidden(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back({TurnOf(it->path(), layout), relative});
  }
  if (error) throw PublishError(kExitNoInput, "cannot list " + webRoot.string());
  std::sort(files.begin(), files.end(), [](const MirroredFile& a, const MirroredFile& b) {
    return std::tie(a.turn, a.relative) < std::tie(b.turn, b.relative);
  });
  return files;
}

bool SameContent(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (!fs::is_regular_file(b, error) || fs::file_size(a, error) != fs::file_size(b, error) ||
      error) {
    return false;
  }
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> x(kChunk), y(kChunk);
  while (left && right) {
    left.read(x.data(), kChunk);
    right.read(y.data(), kChunk);
    if (left.gcount() != right.gcount() ||
        !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) {
      return false;
    }
  }
  return left.eof() && right.eof();
}

void CreateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw PublishError(kExitCannotWrite, "cannot create the folder " + folder.string());
}

// A source that does not verify is not spread: its fault is the refusal.
void VerifySource(const MirrorRequest& request, std::ostream& out) {
  try {
    VerifyRelease({request.source, std::nullopt, request.publicKeys, request.checkPath,
                   request.patchPath, request.now},
                  out);
  } catch (const PublishError& error) {
    if (error.exitCode() != kExitVerificationFailed) throw;
    throw PublishError(kExitDataError, "the source does not verify, nothing was copied: " +
                                           std::string(error.what()));
  }
}

// The serial of the manifest a web root serves; nothing when it serves none that reads.
std::optional<std::uint64_t> ServedSerial(const ServerLayout& layout) {
  const auto json =
      platform::ReadFileBytes(layout.CheckFile(kReleaseManifestName), kMaxReleaseManifestBytes);
  std::string fault;
  const auto manifest = json ? ParseReleaseManifest(*json, fault) : std::nullopt;
  if (!manifest) return std::nullopt;
  return manifest->serial;
}

// A mirror already serving a later publication is not rolled back to an older one: its players
// would find nothing newer there than what they accepted, and those who never ran against it
// would be given the older release.
void RefuseRollback(const MirrorRequest& request) {
  const auto source =
      ServedSerial(ResolveServerLayout(request.source, request.checkPath, request.patchPath));
  const auto target =
      ServedSerial(ResolveServerLayout(request.target, request.checkPath, request.patchPath));
  if (source && target && *target > *source) {
    throw PublishError(kExitDataError, "the target serves a later release (serial " +
                                           std::to_string(*target) + ") than the source (serial " +
                                           std::to_string(*source) + "); nothing was copied");
  }
}

}  // namespace

std::vector<fs::path> PublicationOrder(const fs::path& webRoot, const ServerLayout& layout) {
  std::vector<fs::path> order;
  for (MirroredFile& file : FilesInPublicationOrder(webRoot, layout)) {
    order.push_back(std::move(file.relative));
  }
  return order;
}

MirrorReport MirrorRelease(const MirrorRequest& request, std::ostream& out) {
  std::error_code error;
  if (!fs::is_directory(request.source, error))
    throw PublishError(kExitNoInput, "the source " + request.source.string() + " is no folder");
  if (fs::equivalent(request.source, request.target, error))
    throw PublishError(kExitUsage, "the source and the target are the same folder");
  // No publication may change the source between its check and its copy, nor write the target
  // while it is filled.
  const PublicationLock sourceLock(request.source);
  VerifySource(request, out);
  CreateFolder(request.target);
  const PublicationLock targetLock(request.target);
  RefuseRollback(request);

  const ServerLayout layout =
      ResolveServerLayout(request.source, request.checkPath, request.patchPath);
  MirrorReport report;
  StagedFiles staged;
  for (const fs::path& relative : PublicationOrder(request.source, layout)) {
    const fs::path from = request.source / relative;
    const fs::path to = request.target / relative;
    if (SameContent(from, to)) {
      ++report.unchanged;
      continue;
    }
    CreateFolder(to.parent_path());
    staged.StageCopy(to, from);
    ++report.copied;
  }
  staged.Commit();
  out << "mirrored " << request.source.string() << " to " << request.target.string() << ": "
      << report.copied << (report.copied == 1 ? " file" : " files") << " copied, "
      << report.unchanged << " already there\n";
  return report;
}

}  // namespace publish
