#pragma once
// The application object: the state the window and the patch thread share. One instance lives
// for the whole run, owned by the front end; its destruction writes the log file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/messages/languages.h"
#include "app/status_line.h"
#include "config/config_xml.h"
#include "launch/connection_state.h"
#include "launch/login.h"

class UiHost;

class CPatchProcess {
 public:
  explicit CPatchProcess(UiHost& host);
  ~CPatchProcess();
  CPatchProcess(const CPatchProcess&) = delete;
  CPatchProcess& operator=(const CPatchProcess&) = delete;

  UiHost& host() const { return host_; }

  // The status line; any thread.
  void SetStatus(std::wstring format, int messageId) { status.Set(std::move(format), messageId); }
  void SetStatusId(int messageId) { status.SetId(messageId); }

  // Connection settings (launch/): rebuild `connection` from the main settings, fetch the
  // remote settings, and the whole sequence of the start-up and of a confirmed location.
  void ConnectInit();
  void CheckConnectInit();
  void LoadRemoteSettings();
  void LoadConnectionSettings();

  // The login exchange with the login server; fills `reply` from whatever the server answered.
  LoginResult Login(const std::wstring& account, const std::wstring& password, LoginReply& reply);

  // The Remember-ID check box was clicked: flips `rememberId` and stores it.
  void ToggleRememberId();

  // Written by the UI thread, read by both.
  std::atomic<int> languageIndex{kDefaultLanguageIndex};
  std::atomic<bool> layoutDirty{false};  // the next paint rebuilds the skin
  std::atomic<bool> windowEnabled{true};
  std::atomic<bool> rememberId{false};
  std::atomic<int> selectedServerIndex{-1};  // the chosen location; -1 none
  // Cleared at start-up by "__noupdate_patcher__.ini" and by the main settings.
  std::atomic<bool> selfUpdateEnabled{true};

  StatusLine status;
  ConnectionState connection;          // see its header for who touches it when
  std::unique_ptr<CConfigXml> config;  // created by the start-up, UI thread only
  LoginTimeouts loginTimeouts;

 private:
  UiHost& host_;
};
