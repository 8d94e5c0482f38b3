#pragma once
// patcher-cli as a player's script would run it: a release on a test web server, a login server
// of the test, and a game folder at 1.0.0 pointing at both.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patch/patcher_identity.h"
#include "support/child_process.h"
#include "support/demo_release.h"
#include "support/login_peer.h"
#include "support/runtime_folder.h"
#include "support/temp_folder.h"
#include "support/test_http_server.h"

namespace testing_support {

class PatcherCliTest : public testing::Test {
 protected:
  PatcherCliTest() {
    const std::string digest = FileMd5Hex(PATCHER_CLI_PATH).value_or("");
    WriteRelease(folder_.path() / "srv", 3, digest, 400'000);
    WriteGameFolder(game_, server_.port(), peer_.port());
  }

  ChildProcess Start() {
    return ChildProcess(PATCHER_CLI_PATH, {"patcher-cli", "--game-dir", game_.string(), "--yes"});
  }

  // Runs patcher-cli with `arguments` after the usual ones, `input` as its standard input; its
  // exit code, with its standard output and error in `output`.
  int Run(const std::vector<std::string>& arguments, const std::string& input,
          std::string& output) {
    const std::filesystem::path in = folder_.path() / "cli-input";
    const std::filesystem::path out = folder_.path() / "cli-output";
    WriteFile(in, input);
    std::vector<std::string> all = {"patcher-cli", "--game-dir", game_.string(), "--yes"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess cli(PATCHER_CLI_PATH, all, {.input = in, .output = out, .errorToOutput = true});
    const int code = cli.Wait();
    output = ReadFile(out);
    return code;
  }

  TempWorkingFolder folder_;
  const std::filesystem::path game_ = folder_.path() / "game";
  // Our own runtime folder, so that the single-instance lock of other runs does not matter.
  ScopedRuntimeFolder runtime_{folder_.path() / "runtime"};
  TestHttpServer server_{folder_.path() / "srv"};
  LoginPeer peer_;
};

}  // namespace testing_support
