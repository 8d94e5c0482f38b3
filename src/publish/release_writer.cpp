/*
 * Publishes a release into a web root, or re-signs the release already served. PublishRelease
 * makes every refusal before it writes anything. It checks the key, settings, files, the served
 * version, the chain and the patcher key, all under a PublicationLock. It then diffs the old and
 * new trees, writes the archive, optional chunked copies and the index, and stages the check
 * folder files and a signed manifest into StagedFiles. A pending copy of the manifest is written
 * before Commit renames everything into place, and it is removed afterwards. RefreshRelease takes
 * what is served, gives it a new serial and expiry, re-signs it, and commits only the signature
 * and manifest.
 */
#include "publish/release_writer.h"

#include <algorithm>
#include <limits>

#include "common/product_constants.h"
#include "config/main_settings.h"
#include "config/settings_cipher.h"
#include "config/xini.h"
#include "patch/identity_files.h"
#include "patch/release/archive_index.h"
#include "patch/release/release_manifest.h"
#include "patch/release/release_signature.h"
#include "platform/digest.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "publish/archive_indexer.h"
#include "publish/archive_writer.h"
#include "publish/block_writer.h"
#include "publish/key_files.h"
#include "publish/patcher_keys.h"
#include "publish/publication_lock.h"
#include "publish/publish_error.h"
#include "publish/release_chain.h"
#include "publish/served_release.h"
#include "publish/server_layout.h"
#include "publish/staged_files.h"
#include "publish/tree_diff.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

// 86,400 seconds. For example, an expiry of 30 days puts `expires` at `now` + 2,592,000.
constexpr std::time_t kSecondsPerDay = 24 * 60 * 60;

struct FileFacts {
  std::uint64_t size = 0;
  std::string sha256;
};

FileFacts Facts(const fs::path& path) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  const auto sha256 = platform::FileDigestHex(path, platform::DigestKind::kSha256);
  // A failed size read and a failed digest read are reported alike, as an input that cannot be
  // read.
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

// An absent optional passes. Only a path that is given but is not a regular file is refused.
void RequireFile(const std::optional<fs::path>& path) {
  if (path && !IsFile(*path)) throw PublishError(kExitNoInput, "cannot read " + path->string());
}

// The plain settings text, refused when the patcher would refuse it too.
std::optional<std::string> ReadSettings(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  auto text = platform::ReadFileBytes(*path, XIni::kMaxFileBytes);
  if (!text) throw PublishError(kExitNoInput, "cannot read the settings " + path->string());
  XIni ini;
  // A load that returns 0, or settings that do not name the servers, are refused with
  // kExitDataError before anything is locked or written.
  if (ini.LoadFromMemory(*text) == 0 || !NamesServers(ini)) {
    throw PublishError(kExitDataError,
                       "the settings " + path->string() +
                           " do not read as settings naming a patch server and a check server");
  }
  return text;
}

// Example: with oldest and version one build apart, the steps are the two of them, and only the
// older one's archive must already exist.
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
    // The step equal to `version` is skipped because its archive is the one about to be written.
    if (step != version && !IsFile(layout.Archive(step))) {
      throw PublishError(kExitDataError,
                         "the chain from " + VersionText(oldest) + " to " + VersionText(version) +
                             " would have a gap: " + layout.Archive(step).string() + " is missing");
    }
  }
  return *steps;
}

void CreateFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) throw PublishError(kExitCannotWrite, "cannot create the folder " + folder.string());
}

void WriteArchive(const fs::path& temporary, const std::vector<TreeFile>& files) {
  try {
    // Each ArchiveWriteError, including failing to open the file, becomes a PublishError with
    // kExitCannotWrite.
    auto sink = std::make_unique<FileSink>(temporary);
    if (!sink->is_open()) throw ArchiveWriteError("cannot open " + temporary.string());
    ZipArchiveWriter writer(std::move(sink));
    for (const TreeFile& file : files) writer.AddFile(file.name, file.path, file.executeBits);
    writer.Finish();
  } catch (const ArchiveWriteError& e) {
    throw PublishError(kExitCannotWrite, e.what());
  }
}

// A chunked copy pays only where a patcher's older copy holds much of the new file: it cuts the
// parts that changed at libzck's pace (about 50 MB/s) to save fetching the rest, so a file
// rewritten through and through is better fetched whole.
constexpr std::uint64_t kMinHeldShare = 2;  // the older file holds at least 1/2 of the new one

// Gives each member of `index` of at least `threshold` bytes whose file in `oldTree` holds enough
// of it its chunked copy in the version's "blocks" folder, staged with the archive. The archive
// still carries the file whole, for patchers and servers that fetch whole archives. The number
// of copies written.
std::size_t AddBlockCopies(StagedFiles& staged, const ServerLayout& layout, PatchVersion version,
                           const fs::path& oldTree, const std::vector<TreeFile>& files,
                           std::uint64_t threshold, ArchiveIndex& index) {
  // The blocks folder sits beside the archive. `folderPath` is the relative path recorded in the
  // index, for example VersionText(version) + "/blocks/" + name.
  const fs::path folder = layout.Archive(version).parent_path() / "blocks";
  const std::string folderPath = VersionText(version) + "/blocks/";
  std::size_t written = 0;
  for (IndexedMember& member : index.members) {
    // Empty members never get a copy. With no threshold given, the caller passes the largest
    // uint64_t, so no member smaller than that gets one.
    if (member.size == 0 || member.size < threshold) continue;
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const TreeFile& f) { return f.name == member.name; });
    const fs::path older = oldTree / fs::path(member.name);
    std::error_code error;
    // A copy is only worthwhile when an older file of the same name exists in `oldTree`, so
    // members that are new in this version are skipped.
    if (file == files.end() || !fs::is_regular_file(older, error)) continue;
    CreateFolder(folder);
    const std::string name = BlockCopyName(member.name);
    const fs::path copy = staged.Stage(folder / name);
    const BlockCopy facts = WriteBlockCopy(file->path, copy, folderPath + name);
    // Example: for a 10,000,000-byte member the bar is 5,000,000 bytes. If the older file holds
    // 4,000,000 of them, the copy is unstaged and the member stays whole-only.
    if (BytesHeldBy(copy, facts, member.size, older) < member.size / kMinHeldShare) {
      staged.Unstage(copy);
      continue;
    }
    // Recording the facts on the member is what makes the index sign the copy's path, size and
    // header digest.
    member.blocks = facts;
    ++written;
  }
  std::error_code ignored;
  // fs::remove fails on a folder that is not empty, and the error is ignored, so an existing
  // blocks folder with content is never removed.
  if (written == 0) fs::remove(folder, ignored);  // only when empty
  return written;
}

// Takes the text by value and ciphers that copy in place, leaving the caller's string untouched.
std::string Encipher(std::string settings) {
  auto* bytes = reinterpret_cast<unsigned char*>(settings.data());
  settings::ApplySettingsCipher({bytes, settings.size()}, product::kSettingsKey);
  return settings;
}

// The archive entries of the chain: the new archive's facts and the signed entries of the
// others; a server without a signed manifest has its archives hashed as found only when the
// operator adopts them.
std::vector<ReleaseArchive> ArchiveEntries(const ServerLayout& layout,
                                           const std::vector<PatchVersion>& steps,
                                           const ServedRelease& served, bool adopt,
                                           PatchVersion version, const fs::path& newArchive,
                                           const std::optional<ReleaseFile>& newIndex) {
  std::vector<ReleaseArchive> entries;
  // Every chain step yields one entry. Any step that is not the new version, not signed before and
  // not adoptable stops the publication with kExitDataError.
  for (const PatchVersion step : steps) {
    if (step == version) {
      const FileFacts facts = Facts(newArchive);
      entries.push_back({step, ArchivePath(step), facts.size, facts.sha256, newIndex});
    } else if (const ReleaseArchive* known = served.ArchiveOf(step)) {
      entries.push_back(*known);
    } else if (adopt && !served.manifest) {
      const FileFacts facts = Facts(layout.Archive(step));
      entries.push_back({step, ArchivePath(step), facts.size, facts.sha256, std::nullopt});
    } else {
      throw PublishError(kExitDataError,
                         layout.Archive(step).string() +
                             " is served but no signed manifest names it; publish the chain "
                             "anew with --oldest, or sign what the server holds with --adopt "
                             "once");
    }
  }
  return entries;
}

// Entries of the check folder's files that a server without a signed manifest holds, hashed as
// found: only when the operator adopts them.
void AdoptCheckFiles(const ServerLayout& layout, ServedRelease& served) {
  // Each file found is hashed as it is served and enters the served state, so the new manifest
  // signs it.
  if (IsFile(layout.CheckFile(server_file::kPatcher))) {
    served.patcher = PatcherFacts(layout.CheckFile(server_file::kPatcher));
  }
  if (IsFile(layout.CheckFile(server_file::kSettings))) {
    const FileFacts facts = Facts(layout.CheckFile(server_file::kSettings));
    served.settings =
        ReleaseSettings{std::string(server_file::kSettings), facts.sha256, facts.size};
  }
  if (IsFile(layout.CheckFile(server_file::kDeleteList))) {
    const FileFacts facts = Facts(layout.CheckFile(server_file::kDeleteList));
    served.deleteList = SignedDeleteList{facts.sha256, facts.size};
  }
}

// The keys that may have signed what the server holds.
std::vector<std::string> TrustedKeys(const std::optional<fs::path>& publicKeys,
                                     const std::string& signingKey) {
  // Without a public key file, only the key that signs now is trusted to have signed the served
  // manifest.
  if (publicKeys) return ReadPublicKeys(*publicKeys);
  return {signingKey};
}

// The patcher the release carries on from what is served must carry the key that signs.
void RequireServedPatcherKey(const ServerLayout& layout, const ServedRelease& served,
                             const std::string& signingKey, bool forceKey) {
  // The check is skipped when nothing is served or when --force-key is given.
  if (!served.patcher || forceKey) return;
  try {
    RequirePatcherCarriesKey(layout.CheckFile(server_file::kPatcher), signingKey);
  } catch (const PublishError& e) {
    // The exit code is kept and only a hint is appended.
    throw PublishError(e.exitCode(),
                       std::string(e.what()) +
                           "; publish a patcher that carries it first (or pass --force-key "
                           "to sign anyway)");
  }
}

void RequireFolder(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw PublishError(kExitNoInput, "the web root " + folder.string() + " is no folder");
}

// Signs `manifest`, puts it beside the served one as the pending manifest (so that a publication
// that stops half-way can be finished), and stages the signature and the manifest, in that
// order, to be renamed in after everything else.
void StageSignedManifest(StagedFiles& staged, const ServerLayout& layout,
                         const ReleaseManifest& manifest, const std::string& privateKey) {
  const std::string json = SerializeReleaseManifest(manifest);
  const auto signature = platform::SignEd25519(privateKey, json);
  if (!signature) throw PublishError(kExitDataError, "the key cannot sign the manifest");
  const std::string signatureText = FormatReleaseSignature(*signature);
  // The pending pair is written before anything is staged, so a publication that stops during
  // Commit leaves a signed manifest from which RefreshRelease can finish.
  if (!platform::WriteFileAtomically(layout.CheckFile(kPendingSignatureName), signatureText) ||
      !platform::WriteFileAtomically(layout.CheckFile(kPendingManifestName), json)) {
    throw PublishError(kExitCannotWrite,
                       "cannot write " + layout.CheckFile(kPendingManifestName).string());
  }
  // Staged last and in this order, so the signature and manifest are renamed after every file they
  // name.
  staged.StageBytes(layout.CheckFile(kReleaseSignatureName), signatureText);
  staged.StageBytes(layout.CheckFile(kReleaseManifestName), json);
}

void CommitPublication(StagedFiles& staged, const ServerLayout& layout) {
  staged.Commit();
  // Runs only after every rename succeeds. If Commit throws, the pending manifest stays behind.
  RemovePendingManifest(layout);
}

}  // namespace

ReleaseReport PublishRelease(const ReleaseRequest& request) {
  if (request.expiryDays <= 0) throw PublishError(kExitUsage, "the expiry must be 1 day or more");
  // The key, trusted keys, settings and input files are all checked before the lock is taken.
  const std::string privateKey = ReadPrivateKey(request.privateKey);
  const std::string signingKey = RawPublicKeyOf(privateKey);
  const std::vector<std::string> trusted = TrustedKeys(request.publicKeys, signingKey);
  const std::optional<std::string> settingsText = ReadSettings(request.settings);
  RequireFile(request.patcher);
  RequireFile(request.deleteList);
  RequireFolder(request.webRoot);
  // Held until the function returns, keeping other publications out of the web root while it reads
  // and writes.
  const PublicationLock lock(request.webRoot);
  const ServerLayout layout =
      ResolveServerLayout(request.webRoot, request.checkPath, request.patchPath, settingsText);
  ServedRelease served = ReadServedRelease(layout, trusted, request.adopt);
  if (request.adopt && !served.manifest) AdoptCheckFiles(layout, served);
  // A newest value of 0 means the server holds no version yet. Otherwise the new version must be
  // strictly above the newest one, so republishing the same version is refused.
  if (served.newest.value != 0 && !(served.newest < request.version)) {
    throw PublishError(kExitDataError, VersionText(request.version) +
                                           " is not above the server's newest version " +
                                           VersionText(served.newest));
  }
  // Example: on a first publication without --oldest, `oldest` is the new version itself, so the
  // chain is that single step.
  const PatchVersion oldest = request.oldest.value_or(served.oldest.value_or(request.version));
  const std::vector<PatchVersion> steps = CheckedChain(layout, oldest, request.version);
  if (request.patcher) {
    // A patcher supplied with this publication must carry the signing key. Otherwise the served
    // patcher is checked, unless --force-key is given.
    RequirePatcherCarriesKey(*request.patcher, signingKey);
  } else {
    RequireServedPatcherKey(layout, served, signingKey, request.forceKey);
  }
  const std::uint64_t serial = served.NextSerial();
  const TreeDiff diff = DiffTrees(request.oldTree, request.newTree);
  // An empty diff is refused before any folder is created.
  if (diff.changed.empty()) {
    throw PublishError(kExitDataError, "nothing changed between " + request.oldTree.string() +
                                           " and " + request.newTree.string());
  }

  // Every refusal is behind; from here on only a failing write stops the publication.
  const fs::path archive = layout.Archive(request.version);
  CreateFolder(layout.checkFolder);
  CreateFolder(archive.parent_path());
  StagedFiles staged;
  // Stage returns a temporary path. The archive reaches its served name only at Commit.
  const fs::path newArchive = staged.Stage(archive);
  WriteArchive(newArchive, diff.changed);
  // The temporary file is indexed under its final relative path.
  ArchiveIndex indexed = IndexArchive(newArchive, ArchivePath(request.version));
  // Runs before the index is serialized, because it writes chunked-copy facts into `indexed`.
  const std::size_t chunked = AddBlockCopies(
      staged, layout, request.version, request.oldTree, diff.changed,
      request.blockThreshold.value_or(std::numeric_limits<std::uint64_t>::max()), indexed);
  const std::string index = SerializeArchiveIndex(indexed);
  staged.StageBytes(layout.Index(request.version), index);

  ReleaseManifest manifest;
  // The index entry's size and digest come from the exact bytes just staged.
  manifest.archives =
      ArchiveEntries(layout, steps, served, request.adopt, request.version, newArchive,
                     ReleaseFile{IndexPath(request.version), index.size(),
                                 platform::DigestHex(platform::DigestKind::kSha256, index)});
  manifest.patcher = served.patcher;
  if (request.patcher) {
    // Facts are taken from the staged copy, which is the file that will be served.
    manifest.patcher =
        PatcherFacts(staged.StageCopy(layout.CheckFile(server_file::kPatcher), *request.patcher));
  }
  manifest.settings = served.settings;
  // Only the enciphered bytes are served and hashed.
  if (settingsText) {
    const std::string enciphered = Encipher(*settingsText);
    staged.StageBytes(layout.CheckFile(server_file::kSettings), enciphered);
    manifest.settings = ReleaseSettings{
        std::string(server_file::kSettings),
        platform::DigestHex(platform::DigestKind::kSha256, enciphered), enciphered.size()};
  }
  if (request.deleteList) {
    const FileFacts facts =
        Facts(staged.StageCopy(layout.CheckFile(server_file::kDeleteList), *request.deleteList));
    // A new delete list replaces the served one, and the manifest entry below is filled from
    // whichever one remains.
    served.deleteList = SignedDeleteList{facts.sha256, facts.size};
  }
  if (served.deleteList) {
    manifest.deleteListSha256 = served.deleteList->sha256;
    manifest.deleteListSize = served.deleteList->size;
  }

  if (manifest.patcher) {
    // The digest file holds the MD5 of the patcher the manifest names, whether that patcher is new
    // or was already served.
    staged.StageBytes(layout.CheckFile(server_file::kPatcherDigest), manifest.patcher->md5);
  }
  staged.StageBytes(layout.CheckFile(server_file::kOldestVersion), VersionText(oldest));
  staged.StageBytes(layout.CheckFile(server_file::kNewestVersion), VersionText(request.version));

  manifest.product = platform::WideToUtf8(product::kGameName);
  manifest.serial = serial;
  manifest.published = request.now;
  manifest.expires = request.now + request.expiryDays * kSecondsPerDay;
  manifest.version = request.version;
  manifest.oldest = oldest;
  StageSignedManifest(staged, layout, manifest, privateKey);
  CommitPublication(staged, layout);

  // `chunked` counts the copies that passed the held-share test, not the members considered.
  return {manifest.serial, archive, diff.changed.size(), chunked, diff.deleted};
}

ReleaseReport RefreshRelease(const RefreshRequest& request) {
  if (request.expiryDays <= 0) throw PublishError(kExitUsage, "the expiry must be 1 day or more");
  const std::string privateKey = ReadPrivateKey(request.privateKey);
  const std::string signingKey = RawPublicKeyOf(privateKey);
  RequireFolder(request.webRoot);
  const PublicationLock lock(request.webRoot);
  const ServerLayout layout =
      ResolveServerLayout(request.webRoot, request.checkPath, request.patchPath);
  const ServedRelease served =
      ReadServedRelease(layout, TrustedKeys(request.publicKeys, signingKey), false);
  // Refreshing needs a signed manifest, because there is nothing to re-sign without one.
  if (!served.manifest) {
    throw PublishError(kExitNoInput, layout.CheckFile(kReleaseManifestName).string() +
                                         " does not exist; publish a version first");
  }
  const std::vector<PatchVersion> steps =
      CheckedChain(layout, served.servedOldest, served.servedNewest);
  // CheckedChain does not check the final step's archive, so the newest one is checked here.
  if (!IsFile(layout.Archive(served.servedNewest))) {
    throw PublishError(kExitDataError, layout.Archive(served.servedNewest).string() +
                                           " of the newest version is missing");
  }
  // The served patcher must carry the key, unless --force-key is given.
  RequireServedPatcherKey(layout, served, signingKey, request.forceKey);
  ReleaseManifest manifest = *served.manifest;
  manifest.serial = served.NextSerial();
  manifest.published = request.now;
  manifest.expires = request.now + request.expiryDays * kSecondsPerDay;
  // What is served as it was signed: a publication that stopped half-way is finished here.
  manifest.version = served.servedNewest;
  manifest.oldest = served.servedOldest;
  manifest.archives =
      ArchiveEntries(layout, steps, served, false, PatchVersion{}, {}, std::nullopt);
  manifest.patcher = served.patcher;
  manifest.settings = served.settings;
  // Reset first, so that a delete list no longer served is dropped from the re-signed manifest.
  manifest.deleteListSha256.reset();
  manifest.deleteListSize.reset();
  if (served.deleteList) {
    manifest.deleteListSha256 = served.deleteList->sha256;
    manifest.deleteListSize = served.deleteList->size;
  }

  StagedFiles staged;
  // Only the signature and manifest are staged. Every other served file stays as it is.
  StageSignedManifest(staged, layout, manifest, privateKey);
  CommitPublication(staged, layout);
  return {manifest.serial, {}, 0, {}};
}

}  // namespace publish
