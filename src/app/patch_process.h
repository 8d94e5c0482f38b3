#pragma once
// The application object: the state the window and the patch thread share. One instance lives
// for the whole run, owned by the front end; its destruction writes the log file.

#include <atomic>
#include <memory>

#include "app/messages/languages.h"
#include "config/config_xml.h"

class UiHost;

class CPatchProcess {
 public:
  explicit CPatchProcess(UiHost& host);
  ~CPatchProcess();
  CPatchProcess(const CPatchProcess&) = delete;
  CPatchProcess& operator=(const CPatchProcess&) = delete;

  UiHost& host() const { return host_; }

  // Written by the UI thread, read by both.
  std::atomic<int> languageIndex{kDefaultLanguageIndex};
  std::atomic<bool> layoutDirty{false};  // the next paint rebuilds the skin
  std::atomic<bool> windowEnabled{true};
  std::atomic<bool> rememberId{false};
  // Cleared at start-up by "__noupdate_patcher__.ini" and by the main settings.
  std::atomic<bool> selfUpdateEnabled{true};

  std::unique_ptr<CConfigXml> config;  // created by the start-up, UI thread only

 private:
  UiHost& host_;
};
