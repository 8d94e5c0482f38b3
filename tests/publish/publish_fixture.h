#pragma once
// A web root and game trees in a temporary folder, a key pair, and three versions published from
// them: 1.0.1 (nothing to tree A), 1.0.2 (A to B) and 1.0.3 (B to C, with a patcher, settings and
// a deletion list), each a day after the one before.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "patch/release/release_manifest.h"
#include "publish/archive_writer.h"
#include "publish/key_files.h"
#include "publish/publish_error.h"
#include "publish/release_verifier.h"
#include "publish/release_writer.h"
#include "support/elf_fixture.h"
#include "support/temp_folder.h"

namespace testing_support {

inline constexpr std::time_t kFirstPublication = 1'796'083'200;  // 2026-12-01T00:00:00Z
inline constexpr std::time_t kDay = 24 * 60 * 60;

// Every file below `folder` with its bytes, by relative name.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(folder).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

// A patcher executable whose attached resource archive holds `publicKeys` as its "release.pub"
// (none when empty).
inline void WritePatcher(const std::filesystem::path& path, const std::string& publicKeys,
                         const std::string& tag = "patcher") {
  std::vector<publish::ZipMember> members{{"tag.txt", tag}};
  if (!publicKeys.empty()) members.push_back({"release.pub", publicKeys});
  WriteFile(path, MakeElf({}) + publish::BuildZipArchive(members));
}

inline PatchVersion Version(std::uint32_t build) {
  return PatchVersion::Make(1, 0, build);
}

class PublishFixture : public testing::Test {
 protected:
  PublishFixture() {
    publish::WriteKeyPair(keys_);
    std::filesystem::create_directories(empty_);
    std::filesystem::create_directories(server_);
    WriteFile(treeA_ / "readme.txt", "version A");
    WriteFile(treeA_ / "Data/Maps/level1.map", std::string(5000, 'm'));
    WriteFile(treeA_ / "Data/old.bin", "to be removed");
    std::filesystem::copy(treeA_, treeB_, std::filesystem::copy_options::recursive);
    WriteFile(treeB_ / "readme.txt", "version B");
    std::filesystem::remove(treeB_ / "Data/old.bin");
    std::filesystem::copy(treeB_, treeC_, std::filesystem::copy_options::recursive);
    WriteFile(treeC_ / "Data/Maps/level2.map", "a new map");
    WritePatcher(patcher_, ReadFile(keys_ / "release.pub"));
    WriteFile(
        settings_,
        "[SERVER_INFO]\r\nADDRESS = patch.example\r\n[CHECK_INFO]\r\nADDRESS = patch.example\r\n");
    WriteFile(deleteList_, "Data/old.bin\r\n");
  }

  publish::ReleaseRequest Request(const std::filesystem::path& from,
                                  const std::filesystem::path& to, std::uint32_t build) const {
    publish::ReleaseRequest request;
    request.webRoot = server_;
    request.oldTree = from;
    request.newTree = to;
    request.version = Version(build);
    request.privateKey = keys_ / "release.key";
    request.now = kFirstPublication + (build - 1) * kDay;
    return request;
  }

  void PublishThreeVersions() {
    publish::PublishRelease(Request(empty_, treeA_, 1));
    publish::PublishRelease(Request(treeA_, treeB_, 2));
    publish::ReleaseRequest third = Request(treeB_, treeC_, 3);
    third.patcher = patcher_;
    third.settings = settings_;
    third.deleteList = deleteList_;
    publish::PublishRelease(third);
  }

  // The exit code of `publish` (0 when it threw nothing), with its message.
  template <typename Action>
  static int ExitCodeOf(Action&& publish, std::string& message) {
    try {
      publish();
      return 0;
    } catch (const publish::PublishError& error) {
      message = error.what();
      return error.exitCode();
    }
  }

  // Verifies the server at `now`: the exit code, with the lines in `output` and the fault in
  // `message`.
  int Verify(std::time_t now, std::string& output, std::string& message,
             const std::filesystem::path& publicKeys = {}) const {
    publish::VerifyRequest request;
    request.webRoot = server_;
    request.publicKeys = publicKeys.empty() ? keys_ / "release.pub" : publicKeys;
    request.now = now;
    std::ostringstream lines;
    const int code = ExitCodeOf([&] { publish::VerifyRelease(request, lines); }, message);
    output = lines.str();
    return code;
  }

  ReleaseManifest PublishedManifest() const {
    std::string error;
    const auto manifest = ParseReleaseManifest(ReadFile(check() / "release.json"), error);
    EXPECT_TRUE(manifest) << error;
    return manifest.value_or(ReleaseManifest{});
  }

  std::filesystem::path check() const { return server_ / "kv"; }
  std::filesystem::path archive(std::uint32_t build) const {
    return server_ / "patch" / ("1.0." + std::to_string(build)) / "GameData.zip";
  }

  TempWorkingFolder folder_;
  const std::filesystem::path keys_ = folder_.path() / "keys";
  const std::filesystem::path server_ = folder_.path() / "www";
  const std::filesystem::path empty_ = folder_.path() / "empty";
  const std::filesystem::path treeA_ = folder_.path() / "A";
  const std::filesystem::path treeB_ = folder_.path() / "B";
  const std::filesystem::path treeC_ = folder_.path() / "C";
  const std::filesystem::path patcher_ = folder_.path() / "Patcher";
  const std::filesystem::path settings_ = folder_.path() / "PatcherConfig.ini";
  const std::filesystem::path deleteList_ = folder_.path() / "delete-list.txt";
};

}  // namespace testing_support
