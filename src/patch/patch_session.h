#pragma once
// What the update pipeline reads and publishes: the flags it shares with the window, the status
// line, the progress record, the versions, the connection settings it binds its servers from,
// the two file-list managers, and the UI host. The application object is one (it derives from
// this class); the pipeline sees nothing else of it.
//
// Sharing: numbers and flags are atomics, each written by the side named beside it; the status
// line, the version label, the failure reason, the digest and the verified release sit behind
// one mutex (textMutex_). The connection state is used by one thread at a time (see its header).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/product_constants.h"
#include "common/progress_text.h"
#include "config/connection_state.h"
#include "patch/patch_version.h"

class CFTPMgr;
struct ReleaseManifest;
class UiHost;

class PatchSession {
 public:
  explicit PatchSession(UiHost& host);
  virtual ~PatchSession();
  PatchSession(const PatchSession&) = delete;
  PatchSession& operator=(const PatchSession&) = delete;

  UiHost& host() const { return host_; }

  // Reads the connection settings again after the pipeline installed a new settings file.
  virtual void ReloadConnectionSettings() = 0;

  // --- Status line and version label (any thread) ---
  void SetStatus(std::wstring format, int messageId);
  void SetStatusId(int messageId);  // empties the format
  std::wstring statusFormat() const;
  int statusMessageId() const;
  // As the window shows it, the side status after it; the side status alone when it begins
  // with the status (the same download, further on).
  std::wstring StatusText() const;
  // A second line of work shown after the status line (the next archive downloading while this
  // one is unpacked); empty for none.
  void SetSideStatus(std::wstring text);
  void SetVersionText(std::wstring text);
  std::wstring versionText() const;
  // Why the last run failed, in a few words for the status line and patcher-cli ("server
  // answered 404 for patch/1.0.2/GameData.zip"); empty when no reason is known. Cleared when a
  // patch thread starts.
  void SetFailureCause(std::wstring cause);
  std::wstring failureCause() const;
  // The MD5 digest of the running executable, 32 hexadecimal digits.
  void SetPatcherDigest(std::string digest);
  std::string patcherDigest() const;
  // The signed release this run verified (patch thread writes, the Start action reads); null
  // when none was.
  void SetRelease(std::shared_ptr<const ReleaseManifest> release);
  std::shared_ptr<const ReleaseManifest> release() const;

  // --- Progress (written by the patch thread) ---
  // Both also set totalFraction = (done + current) / totalBytes.
  void SetDownloadDoneBytes(std::uint64_t bytes);
  void SetDownloadCurrentBytes(std::uint64_t bytes);
  // The byte counts and rates as they are now (any thread).
  ProgressFigures ProgressNow() const;

  // The free space of the game folder's file system in bytes; nothing when it cannot be read.
  // Asked by the patch thread before an archive is unpacked and before the next one is fetched
  // beside it. `freeSpaceProbe`, when set (before a patch thread starts), answers instead: tests
  // give a figure of their own rather than fill a disk.
  std::optional<std::uint64_t> GameFolderFreeSpace() const;
  std::function<std::optional<std::uint64_t>()> freeSpaceProbe;

  // Written by the patch thread: 0 idle, 1 running, 2 building the chain, 3 downloading.
  std::atomic<int> patchThreadState{0};
  std::atomic<bool> updatePending{true};  // the game may be out of date; gates the game start
  std::atomic<int> lastOutcome{0};        // how the last patch thread ended (an eThrowType)
  // Set when a broken version chain asks for a recovery run; that run, which leaves the game at
  // its old version, then ends as a failed update. Consumed by the next patch thread.
  std::atomic<bool> recoveringBrokenChain{false};

  // Written by the UI thread (start-up, buttons), read by the patch thread.
  std::atomic<bool> exitAfterPatch{false};   // "-at"
  std::atomic<bool> skipAssetCheck{false};   // "-fc", recovery; cleared by the thread
  // The recovery run repairs damaged game files where the signed release allows; consumed by
  // the next patch thread.
  std::atomic<bool> repairRequested{false};
  std::atomic<bool> cancelRequested{false};  // cleared by the thread when it reports it
  std::atomic<bool> closeRequested{false};
  std::atomic<int> selectedServerIndex{-1};  // the chosen location; -1 none
  std::atomic<bool> selfUpdateEnabled{true};
  // Whether this program is the one the check server publishes as the patcher (the window
  // program, whose start-up sets it). Any other (patcher-cli) never replaces its executable.
  std::atomic<bool> isPublishedPatcher{false};
  // Bytes a second the downloads may take; 0 none (the player's LIMIT_RATE, --limit-rate).
  std::atomic<std::int64_t> downloadRateLimit{0};
  std::atomic<bool> layoutDirty{false};  // set by the pipeline; the next paint rebuilds the skin

  // Versions: installed as read at start-up and again by each run's version check; the target
  // the checks leave for the chain.
  std::atomic<std::uint64_t> installedVersion{0};
  PatchVersion targetVersion;  // patch thread only

  // The progress record (written by the patch thread, read at every paint). Byte counts are
  // 64-bit so that chains beyond 4 GiB keep a true progress.
  std::atomic<float> totalFraction{0.0f};
  std::atomic<float> stepFraction{0.0f};
  std::atomic<std::uint64_t> totalBytes{0};
  std::atomic<std::uint64_t> prepareDoneBytes{0};
  std::atomic<std::uint64_t> prepareCurrentBytes{0};
  std::atomic<std::uint64_t> downloadDoneBytes{0};
  std::atomic<std::uint64_t> downloadCurrentBytes{0};
  std::atomic<float> prepareRate{512000.0f};
  std::atomic<float> downloadRate{0.0f};

  // The raw Ed25519 keys a release must be signed with, from the resources that travel with the
  // executable; nothing when it carries none (releases are then not verified), an empty list
  // when its key file is damaged (every release is refused). Set at start-up.
  std::optional<std::vector<std::string>> releaseKeys;
  // Set by the pipeline when the last run failed because something was not the signed release.
  std::atomic<bool> releaseRefused{false};
  // The check server's id files ("patch.id", "start.id") as this run's release check fetched
  // and matched them against the signed release, for the version checks of the same run, which
  // then need not ask the server again. Patch thread only; emptied by each release check.
  std::map<std::wstring, std::string> checkedIds;
  // The host of the check server's address whose signed release this run verified (0, the first,
  // unless an earlier one lagged behind): every later binding of the check server in the run,
  // and the clean-up before the game starts, asks that host too. Written by the patch thread.
  std::atomic<std::uint8_t> checkHostPick{0};

  // The running executable, the one a self-update replaces. Set at construction; tests point
  // it elsewhere before any patch thread starts.
  std::filesystem::path executable;

  ConnectionState connection;
  std::wstring gameName{product::kGameName};  // caption of message boxes; set at start-up

  // The file-list managers of the patch thread: identity and settings files from the check
  // server, asked past every cache, and version archives from the patch server, which caches may
  // serve.
  std::unique_ptr<CFTPMgr> infoManager;
  std::unique_ptr<CFTPMgr> dataManager;

 private:
  void RecomputeTotalFraction();

  UiHost& host_;

  mutable std::mutex textMutex_;
  std::wstring statusFormat_;                       // guarded by textMutex_
  int statusMessageId_ = 0xFFFF;                    // guarded by textMutex_
  std::wstring versionText_;                        // guarded by textMutex_
  std::string patcherDigest_;                       // guarded by textMutex_
  std::wstring failureCause_;                       // guarded by textMutex_
  std::wstring sideStatus_;                         // guarded by textMutex_
  std::shared_ptr<const ReleaseManifest> release_;  // guarded by textMutex_
};
