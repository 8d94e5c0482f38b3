#pragma once
// The application object: the state the window and the patch thread share. One instance lives
// for the whole run, owned by the front end; its destruction stops the patch thread and writes
// the log file.
//
// Sharing: numbers and flags are atomics, each written by the side named beside it; the status
// line and the version label are strings behind one mutex (textMutex_). The connection state and
// the settings object are used by one thread at a time (see their headers).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/messages/languages.h"
#include "common/product_constants.h"
#include "common/progress_text.h"
#include "config/config_xml.h"
#include "launch/cafe_request.h"
#include "launch/connection_state.h"
#include "launch/game_start.h"
#include "launch/login.h"
#include "patch/patch_version.h"

class CFTPMgr;
namespace platform {
class NamedMutexHolder;
class TcpConnection;
}  // namespace platform
class UiHost;

class CPatchProcess {
 public:
  explicit CPatchProcess(UiHost& host);
  ~CPatchProcess();
  CPatchProcess(const CPatchProcess&) = delete;
  CPatchProcess& operator=(const CPatchProcess&) = delete;

  UiHost& host() const { return host_; }

  // --- The patch thread (UI thread only) ---
  // Start the patch thread when none runs: StartPatchThread only while no "m_patch.id" exists,
  // StartRecovery regardless, with the asset check skipped. False when nothing was started.
  bool StartPatchThread();
  bool StartRecovery();
  // Blocks until the patch thread (and any earlier one) has ended.
  void WaitForPatchThread();

  // --- Status line and version label (any thread) ---
  void SetStatus(std::wstring format, int messageId);
  void SetStatusId(int messageId);  // empties the format
  std::wstring statusFormat() const;
  int statusMessageId() const;
  std::wstring StatusText() const;  // as the window shows it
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

  // --- Progress (written by the patch thread) ---
  // Both also set totalFraction = (done + current) / totalBytes.
  void SetDownloadDoneBytes(std::uint64_t bytes);
  void SetDownloadCurrentBytes(std::uint64_t bytes);
  // The byte counts and rates as they are now (any thread).
  ProgressFigures ProgressNow() const;

  // --- Connection settings and login (launch/) ---
  void ConnectInit();
  void CheckConnectInit();
  void LoadRemoteSettings();
  void LoadConnectionSettings();
  // The login exchange; fills `reply` from whatever the server answered.
  LoginResult Login(const std::wstring& account, const std::wstring& password, LoginReply& reply);
  // The Remember-ID check box was clicked: flips `rememberId` and stores it.
  void ToggleRememberId();

  // --- The Start button (launch/, UI thread) ---
  // What the window and patcher-cli run on Start: nothing while the patch thread is busy,
  // otherwise PreStartGame, then StartGame.
  StartOutcome StartAction(const std::wstring& account, const std::wstring& password);
  // Applies the check server's deletion list "delete.txt" (when it answers for it with status
  // 200) to the game folder. An unreachable check server skips it (status 33 when it went away
  // between two bindings).
  void PreStartGame();
  // While an update may be pending, asks for the patch thread again. Otherwise checks the input,
  // logs in, stores the remembered name, starts the game and asks the host to end the process;
  // every refusal and failure is shown in a message box.
  StartOutcome StartGame(const std::wstring& account, const std::wstring& password);

  // --- PC-cafe session key (launch/, UI thread, inside the login) ---
  // When the PC-cafe client runs: asks its local service for a session key and reports it with
  // the adapter identity on the login connection. Failures are silent.
  void ReportCafeSession(platform::TcpConnection& socket, const std::string& account);
  // Sets ipText and macText from the last network adapter; unchanged when there is none.
  void ReadAdapterIdentity();
  // Tries the service's ports in turn; true, with sessionKey set, once a reply was decoded.
  // Prints each port, the decoded reply and the key on standard output.
  bool RequestSessionKey();

  // --- Start-up checks (launch/) ---
  // Holds "OnePatcherExecute" for the life of this object. False, after message 2 or 3 and a
  // request to end the process, when another patcher or the game client runs.
  bool CheckSingleInstance();
  // The patcher's switches ("-at", "-fc", "-initmake" with a file name) from the text before
  // the first "@", tokens separated by "=". False when the process is to end ("-initmake").
  bool ParseCommandLine(const std::wstring& commandLine);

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
  std::atomic<bool> cancelRequested{false};  // cleared by the thread when it reports it
  std::atomic<bool> closeRequested{false};
  std::atomic<int> selectedServerIndex{-1};  // the chosen location; -1 none
  std::atomic<bool> selfUpdateEnabled{true};

  // The interface (UI thread).
  std::atomic<int> languageIndex{kDefaultLanguageIndex};
  std::atomic<bool> layoutDirty{false};  // the next paint rebuilds the skin
  std::atomic<bool> windowEnabled{true};
  std::atomic<bool> rememberId{false};

  // Versions: installed as read at start-up; the target the checks leave for the chain.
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

  ConnectionState connection;
  std::unique_ptr<CConfigXml> config;         // created by the start-up, UI thread only
  std::wstring gameName{product::kGameName};  // caption of message boxes; set at start-up

  // The file-list managers of the patch thread: identity and settings files from the check
  // server, version archives from the patch server.
  std::unique_ptr<CFTPMgr> infoManager;
  std::unique_ptr<CFTPMgr> dataManager;
  // The deletion list's manager, bound to the check server for the Start action (UI thread).
  std::unique_ptr<CFTPMgr> checkFileManager;
  LoginTimeouts loginTimeouts;

  // The PC-cafe exchange (UI thread). The identity is kept between attempts; the key is not.
  CafeServiceSettings cafeService;
  std::string sessionKey;
  std::string ipText;
  std::string macText;

 private:
  void RecomputeTotalFraction();
  bool StartThread();

  UiHost& host_;

  mutable std::mutex textMutex_;
  std::wstring statusFormat_;     // guarded by textMutex_
  int statusMessageId_ = 0xFFFF;  // guarded by textMutex_
  std::wstring versionText_;      // guarded by textMutex_
  std::string patcherDigest_;     // guarded by textMutex_
  std::wstring failureCause_;     // guarded by textMutex_

  std::unique_ptr<platform::NamedMutexHolder> instanceLock_;
  std::thread patchThread_;
  // A thread that asked for a recovery run is still finishing when its successor starts; it is
  // joined at the next start or at the end.
  std::thread retiredThread_;
};
