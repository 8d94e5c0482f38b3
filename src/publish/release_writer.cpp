#include "publish/release_writer.h"

#include <algorithm>

#include "common/product_constants.h"
#include "config/main_settings.h"
#include "config/settings_cipher.h"
#include "config/xini.h"
#include "patch/identity_files.h"
#include "patch/release/release_manifest.h"
#include "patch/release/release_signature.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "publish/archive_writer.h"
#include "publish/key_files.h"
#include "publish/publish_error.h"
#include "publish/release_chain.h"
#include "publish/server_layout.h"
#include "publish/staged_files.h"
#include "publish/tree_diff.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

constexpr std::time_t kSecondsPerDay = 24 * 60 * 60;
constexpr std::uintmax_t kMaxIdFileBytes = 1024;

struct FileFacts {
  std::uint64_t size = 0;
  std::string sha256;
};

FileFacts Facts(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  const auto sha256 = platform::FileDigestHex(path, platform::DigestKind::kSha256);
  if (error || !sha256) throw PublishError(kExitNoInput, "cannot read " + path.string());
  return {size, *sha256};
}

ReleasePatcher PatcherFacts(const fs::path& path) {
  const FileFacts facts = Facts(path);
  const auto md5 = platform::FileDigestHex(path, platform::DigestKind::kMd5);
  if (!md5) throw PublishError(kExitNoInput, "cannot read " + path.string());
  return {facts.size, facts.sha256, *md5};
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

void RequireFile(const std::optional<fs::path>& path) {
  if (path && !IsFile(*path)) throw PublishError(kExitNoInput, "cannot read " + path->string());
}

std::string Trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
  return text;
}

// What the server holds before this publication.
struct ServerState {
  std::optional<ReleaseManifest> manifest;
  PatchVersion newest;  // 0.0.0 when nothing was published
  std::optional<PatchVersion> oldest;
};

ServerState ReadServerState(const ServerLayout& layout) {
  ServerState state;
  const fs::path manifestPath = layout.CheckFile(kReleaseManifestName);
  if (IsFile(manifestPath)) {
    const auto json = platform::ReadFileBytes(manifestPath, kMaxReleaseManifestBytes);
    std::string fault = "it cannot be read";
    if (json) state.manifest = ParseReleaseManifest(*json, fault);
    if (!state.manifest) {
      throw PublishError(kExitDataError, "the published " + manifestPath.string() +
                                             " is unreadable (" + fault + ")");
    }
    if (state.manifest->product != platform::WideToUtf8(product::kGameName)) {
      throw PublishError(kExitDataError, "the published " + manifestPath.string() +
                                             " is a release of " + state.manifest->product);
    }
    state.newest = state.manifest->version;
  }
  // A server published before it had a manifest still has its ids.
  if (const auto text =
          platform::ReadFileBytes(layout.CheckFile(server_file::kNewestVersion), kMaxIdFileBytes)) {
    state.newest = std::max(state.newest, ParseIdVersion(*text));
  }
  if (const auto text =
          platform::ReadFileBytes(layout.CheckFile(server_file::kOldestVersion), kMaxIdFileBytes)) {
    if (const PatchVersion oldest = ParseIdVersion(*text); oldest.value != 0) state.oldest = oldest;
  }
  return state;
}

// The plain settings text, refused when the patcher would refuse it too.
std::optional<std::string> ReadSettings(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  auto text = platform::ReadFileBytes(*path, XIni::kMaxFileBytes);
  if (!text) throw PublishError(kExitNoInput, "cannot read the settings " + path->string());
  XIni ini;
  if (ini.LoadFromMemory(*text) == 0 || !NamesPatchServer(ini)) {
    throw PublishError(kExitDataError, "the settings " + path->string() +
                                           " do not read as settings naming a patch server");
  }
  return text;
}

std::vector<PatchVersion> CheckedChain(const ServerLayout& layout, PatchVersion oldest,
                                       PatchVersion version) {
  const auto steps = ChainSteps(oldest, version);
  if (!steps) {
    throw PublishError(kExitDataError, VersionText(version) +
                                           " cannot be reached build by build from the oldest "
                                           "version " +
                                           VersionText(oldest) +
                                           "; start the chain anew with "
                                           "--oldest " +
                                           VersionText(version));
  }
  for (const PatchVersion step : *steps) {
    if (step != version && !IsFile(layout.Archive(step))) {
      throw PublishError(kExitDataError,
                         "the chain from " + VersionText(oldest) + " to " + VersionText(version) +
                             " would have a gap: " + layout.Archive(step).string() + " is missing");
    }
  }
  return *steps;
}

// The patcher the check folder serves now, which must agree with its "patcher.id".
std::optional<ReleasePatcher> PublishedPatcher(const ServerLayout& layout) {
  const fs::path executable = layout.CheckFile(server_file::kPatcher);
  if (!IsFile(executable)) return std::nullopt;
  ReleasePatcher patcher = PatcherFacts(executable);
  const fs::path id = layout.CheckFile(server_file::kPatcherDigest);
  const auto text = platform::ReadFileBytes(id, kMaxIdFileBytes);
  if (!text || Trimmed(*text) != patcher.md5) {
    throw PublishError(kExitDataError, id.string() + " does not hold the MD5 digest of " +
                                           executable.string() +
                                           "; publish the patcher again with --patcher");
  }
  return patcher;
}

void CreateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw PublishError(kExitCannotWrite, "cannot create the folder " + folder.string());
}

void WriteArchive(const fs::path& temporary, const std::vector<TreeFile>& files) {
  try {
    auto sink = std::make_unique<FileSink>(temporary);
    if (!sink->is_open()) throw ArchiveWriteError("cannot open " + temporary.string());
    ZipArchiveWriter writer(std::move(sink));
    for (const TreeFile& file : files) writer.AddFile(file.name, file.path, file.executeBits);
    writer.Finish();
  } catch (const ArchiveWriteError& e) {
    throw PublishError(kExitCannotWrite, e.what());
  }
}

std::string Encipher(std::string settings) {
  auto* bytes = reinterpret_cast<unsigned char*>(settings.data());
  settings::ApplySettingsCipher({bytes, settings.size()}, product::kSettingsKey);
  return settings;
}

std::string Sha256(std::string_view bytes) {
  platform::Digest digest(platform::DigestKind::kSha256);
  digest.Update(bytes);
  return digest.HexDigest();
}

// The archive entries of the chain: the new archive's facts, the previous manifest's entries of
// files whose size still matches (rehashing gigabytes for every publication would be slow), and
// fresh digests of the rest.
std::vector<ReleaseArchive> ArchiveEntries(const ServerLayout& layout,
                                           const std::vector<PatchVersion>& steps,
                                           const std::optional<ReleaseManifest>& previous,
                                           PatchVersion version, const fs::path& newArchive) {
  std::vector<ReleaseArchive> entries;
  for (const PatchVersion step : steps) {
    const std::string path = ArchivePath(step);
    const fs::path file = step == version ? newArchive : layout.Archive(step);
    const ReleaseArchive* known = previous ? previous->ArchiveOf(step) : nullptr;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (known != nullptr && step != version && known->path == path && !error &&
        known->size == size) {
      entries.push_back(*known);
      continue;
    }
    const FileFacts facts = Facts(file);
    entries.push_back({step, path, facts.size, facts.sha256});
  }
  return entries;
}

// The digest of a file the check folder serves now, or nothing when it has none.
std::optional<std::string> ServedDigest(const fs::path& path) {
  if (!IsFile(path)) return std::nullopt;
  return Facts(path).sha256;
}

void RequireFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw PublishError(kExitNoInput, "the web root " + folder.string() + " is no folder");
}

// Signs `manifest` and stages the signature and the manifest, in that order.
void StageSignedManifest(StagedFiles& staged, const ServerLayout& layout,
                         const ReleaseManifest& manifest, const std::string& privateKey) {
  const std::string json = SerializeReleaseManifest(manifest);
  const auto signature = platform::SignEd25519(privateKey, json);
  if (!signature) throw PublishError(kExitDataError, "the key cannot sign the manifest");
  staged.StageBytes(layout.CheckFile(kReleaseSignatureName), FormatReleaseSignature(*signature));
  staged.StageBytes(layout.CheckFile(kReleaseManifestName), json);
}

}  // namespace

ReleaseReport PublishRelease(const ReleaseRequest& request) {
  if (request.expiryDays <= 0) throw PublishError(kExitUsage, "the expiry must be 1 day or more");
  const std::string privateKey = ReadPrivateKey(request.privateKey);
  const std::optional<std::string> settingsText = ReadSettings(request.settings);
  RequireFile(request.patcher);
  RequireFile(request.deleteList);
  std::error_code error;
  if (!fs::is_directory(request.webRoot, error))
    throw PublishError(kExitNoInput, "the web root " + request.webRoot.string() + " is no folder");
  const ServerLayout layout =
      ResolveServerLayout(request.webRoot, request.checkPath, request.patchPath, settingsText);
  const ServerState state = ReadServerState(layout);
  if (state.newest.value != 0 && !(state.newest < request.version)) {
    throw PublishError(kExitDataError, VersionText(request.version) +
                                           " is not above the server's newest version " +
                                           VersionText(state.newest));
  }
  const PatchVersion oldest = request.oldest.value_or(state.oldest.value_or(request.version));
  const std::vector<PatchVersion> steps = CheckedChain(layout, oldest, request.version);
  std::optional<ReleasePatcher> patcher;
  if (!request.patcher) patcher = PublishedPatcher(layout);
  const TreeDiff diff = DiffTrees(request.oldTree, request.newTree);
  if (diff.changed.empty()) {
    throw PublishError(kExitDataError, "nothing changed between " + request.oldTree.string() +
                                           " and " + request.newTree.string());
  }

  // Every refusal is behind; from here on only a failing write stops the publication.
  const fs::path archive = layout.Archive(request.version);
  CreateFolder(layout.checkFolder);
  CreateFolder(archive.parent_path());
  StagedFiles staged;
  const fs::path newArchive = staged.Stage(archive);
  WriteArchive(newArchive, diff.changed);

  if (request.patcher) {
    patcher =
        PatcherFacts(staged.StageCopy(layout.CheckFile(server_file::kPatcher), *request.patcher));
  }
  std::optional<ReleaseSettings> settings;
  const fs::path settingsFile = layout.CheckFile(server_file::kSettings);
  if (settingsText) {
    const std::string enciphered = Encipher(*settingsText);
    staged.StageBytes(settingsFile, enciphered);
    settings = ReleaseSettings{std::string(server_file::kSettings), Sha256(enciphered)};
  } else if (const auto digest = ServedDigest(settingsFile)) {
    settings = ReleaseSettings{std::string(server_file::kSettings), *digest};
  }
  std::optional<std::string> deleteList;
  const fs::path deleteListFile = layout.CheckFile(server_file::kDeleteList);
  if (request.deleteList) {
    deleteList = Facts(staged.StageCopy(deleteListFile, *request.deleteList)).sha256;
  } else {
    deleteList = ServedDigest(deleteListFile);
  }

  if (request.patcher)
    staged.StageBytes(layout.CheckFile(server_file::kPatcherDigest), patcher->md5);
  staged.StageBytes(layout.CheckFile(server_file::kOldestVersion), VersionText(oldest));
  staged.StageBytes(layout.CheckFile(server_file::kNewestVersion), VersionText(request.version));

  ReleaseManifest manifest;
  manifest.product = platform::WideToUtf8(product::kGameName);
  manifest.serial = state.manifest ? state.manifest->serial + 1 : 1;
  manifest.published = request.now;
  manifest.expires = request.now + request.expiryDays * kSecondsPerDay;
  manifest.version = request.version;
  manifest.oldest = oldest;
  manifest.archives = ArchiveEntries(layout, steps, state.manifest, request.version, newArchive);
  manifest.patcher = patcher;
  manifest.settings = settings;
  manifest.deleteListSha256 = deleteList;
  StageSignedManifest(staged, layout, manifest, privateKey);
  staged.Commit();

  return {manifest.serial, archive, diff.changed.size(), diff.deleted};
}

ReleaseReport RefreshRelease(const RefreshRequest& request) {
  if (request.expiryDays <= 0) throw PublishError(kExitUsage, "the expiry must be 1 day or more");
  const std::string privateKey = ReadPrivateKey(request.privateKey);
  RequireFolder(request.webRoot);
  const ServerLayout layout =
      ResolveServerLayout(request.webRoot, request.checkPath, request.patchPath);
  const ServerState state = ReadServerState(layout);
  if (!state.manifest) {
    throw PublishError(kExitNoInput, layout.CheckFile(kReleaseManifestName).string() +
                                         " does not exist; publish a version first");
  }
  const ReleaseManifest& previous = *state.manifest;
  const std::vector<PatchVersion> steps = CheckedChain(layout, previous.oldest, previous.version);
  if (!IsFile(layout.Archive(previous.version))) {
    throw PublishError(kExitDataError, layout.Archive(previous.version).string() +
                                           " of the newest version is missing");
  }
  ReleaseManifest manifest = previous;
  manifest.serial = previous.serial + 1;
  manifest.published = request.now;
  manifest.expires = request.now + request.expiryDays * kSecondsPerDay;
  // No step is new: every archive keeps its digest while its size matches.
  manifest.archives = ArchiveEntries(layout, steps, state.manifest, PatchVersion{}, {});
  manifest.patcher = PublishedPatcher(layout);
  if (const auto digest = ServedDigest(layout.CheckFile(server_file::kSettings))) {
    manifest.settings = ReleaseSettings{std::string(server_file::kSettings), *digest};
  } else {
    manifest.settings.reset();
  }
  manifest.deleteListSha256 = ServedDigest(layout.CheckFile(server_file::kDeleteList));

  StagedFiles staged;
  StageSignedManifest(staged, layout, manifest, privateKey);
  staged.Commit();
  return {manifest.serial, {}, 0, {}};
}

}  // namespace publish
