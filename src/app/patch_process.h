#pragma once
// The application object: the state the window and the patch thread share. One instance lives
// for the whole run, owned by the front end; its destruction stops the patch thread and writes
// the log file. What the update pipeline shares with it is its base, PatchSession; the work of
// its connection, login and Start operations lives in launch/, that of the patch thread in
// patch/.
//
// Sharing: as PatchSession says; the members added here are atomics, each written by the side
// named beside it. The connection state and the settings object are used by one thread at a
// time (see their headers).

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
#include "config/connection_state.h"
#include "launch/cafe_request.h"
#include "launch/game_start.h"
#include "launch/login.h"
#include "patch/patch_session.h"

class CFTPMgr;
namespace platform {
class NamedMutexHolder;
class TcpConnection;
}  // namespace platform
class UiHost;

class CPatchProcess : public PatchSession {
 public:
  explicit CPatchProcess(UiHost& host);
  ~CPatchProcess() override;
  CPatchProcess(const CPatchProcess&) = delete;
  CPatchProcess& operator=(const CPatchProcess&) = delete;

  // Re-reads the settings in the order the update sequence needs after a new settings file:
  // CheckConnectInit, ConnectInit, LoadRemoteSettings.
  void ReloadConnectionSettings() override;

  // --- The patch thread (UI thread only) ---
  // Start the patch thread when none runs: StartPatchThread only while no "m_patch.id" exists,
  // StartRecovery regardless, with the asset check skipped. False when nothing was started.
  bool StartPatchThread();
  bool StartRecovery();
  // Blocks until the patch thread (and any earlier one) has ended.
  void WaitForPatchThread();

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
  // 200) to the game folder. An unreachable check server skips it.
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

  // The interface (UI thread).
  std::atomic<int> languageIndex{kDefaultLanguageIndex};
  std::atomic<bool> windowEnabled{true};
  std::atomic<bool> rememberId{false};

  std::unique_ptr<CConfigXml> config;  // created by the start-up, UI thread only
  // The deletion list's manager, bound to the check server for the Start action (UI thread).
  std::unique_ptr<CFTPMgr> checkFileManager;
  LoginTimeouts loginTimeouts;

  // The PC-cafe exchange (UI thread). The identity is kept between attempts; the key is not.
  CafeServiceSettings cafeService;
  std::string sessionKey;
  std::string ipText;
  std::string macText;

 private:
  bool StartThread();

  std::unique_ptr<platform::NamedMutexHolder> instanceLock_;
  std::thread patchThread_;
  // A thread that asked for a recovery run is still finishing when its successor starts; it is
  // joined at the next start or at the end.
  std::thread retiredThread_;
};
