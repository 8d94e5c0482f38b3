#pragma once
// The update sequence end to end: a check server and a patch server on 127.0.0.1 serving a small
// release, a game folder at 1.0.0, and the patch thread run to its end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/patch_process.h"
#include "common/log/throw_type.h"
#include "common/messages/builtin_messages.h"
#include "common/messages/message_table.h"
#include "config/message_file.h"
#include "patch/identity_files.h"
#include "support/demo_release.h"
#include "support/scripted_ui_host.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace patch_thread_testing {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TestHttpServer;
using testing_support::WriteFile;

inline constexpr const char* kDigest = "0123456789abcdef0123456789abcdef";

class PatchThreadTest : public testing::Test {
 public:
  void Publish(const std::string& path, const std::string& bytes) {
    WriteFile(folder_.path() / "srv" / path, bytes);
  }

 protected:
  PatchThreadTest() {
    LoadMessageFile(ProcessMessages(), std::string("[ENG]\r\n"), L"ENG");  // built-in texts
    testing_support::WriteRelease(folder_.path() / "srv", 3, kDigest);
    testing_support::WriteGameFolder(game_, server_.port());
    fs::current_path(game_);
    app_.executable = game_ / "Patcher";  // the layout of the game's installer
    app_.isPublishedPatcher = true;       // the window program
  }

  // Reads the settings as the start-up does, runs one patch thread to its end.
  void Run(bool recovery = false) {
    if (!app_.config) {
      app_.config = std::make_unique<CConfigXml>("en");
      app_.connection.defaultPatchHost = "127.0.0.1";
      app_.connection.defaultPatchPort = 1;  // no remote settings
      app_.LoadConnectionSettings();
      app_.SetPatcherDigest(kDigest);
      app_.installedVersion = ReadIdVersion(app_, L"patch.id").value;
    }
    ASSERT_TRUE(recovery ? app_.StartRecovery() : app_.StartPatchThread());
    app_.WaitForPatchThread();
  }

  // A fresh release and game folder: no faults, no boxes; the next Run reads the settings and
  // the installed version again.
  void Reset() {
    server_.ClearFaults();
    fs::current_path(folder_.path());
    fs::remove_all(game_);
    fs::remove_all(folder_.path() / "srv");
    testing_support::WriteRelease(folder_.path() / "srv", 3, kDigest);
    testing_support::WriteGameFolder(game_, server_.port());
    fs::current_path(game_);
    host_.boxes.clear();
    host_.recoveryRequests = 0;
    app_.config.reset();
  }

  eThrowType Outcome() const { return static_cast<eThrowType>(app_.lastOutcome.load()); }
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto& box : host_.boxes) texts.push_back(box.text);
    return texts;
  }
  static std::wstring Msg(int n) { return BuiltInMessages()[n]; }

  testing_support::TempWorkingFolder folder_;
  const fs::path game_ = folder_.path() / "game";
  TestHttpServer server_{folder_.path() / "srv"};
  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
};

}  // namespace patch_thread_testing
