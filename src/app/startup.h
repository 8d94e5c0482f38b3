#pragma once
// The application initialisation every front end runs once the resource archive is open and the
// front end can show messages: settings object, language, connection settings, single instance,
// command line, the patcher's identity and the installed version.

#include <filesystem>
#include <string>

class CFileSystem;
class CPatchProcess;
class ResourceFiles;
class UiHost;

// Opens the process-wide resource archive. When no archive can be found, shows "Failed resource
// read" (no owner window) and releases it: nullptr, and the front end returns -1. The loose "res"
// folder is the one in `gameFolder` (empty: the working directory).
CFileSystem* OpenResourceArchive(UiHost& host, const std::filesystem::path& gameFolder = {});

enum class StartupResult {
  kReady,               // show the window, then choose a location or start the patch thread
  kEndProcess,          // a check asked the host to end the process
  kAlreadyRunning,      // another patcher or the game runs (message 2 or 3); the host was asked to
                        // end the process
  kSettingsUnreadable,  // the main settings are missing or unreadable (".ini Error"); likewise
};

// `commandLine` is the program's arguments joined by blanks.
StartupResult InitialiseApplication(CPatchProcess& app, const ResourceFiles& resources,
                                    const std::wstring& commandLine);
