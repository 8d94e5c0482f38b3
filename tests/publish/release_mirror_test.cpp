#include "publish/release_mirror.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A mirror goes into place as a publication does: a manifest is never seen before what it names.
TEST(ReleaseMirrorTest, FilesGoInPublicationOrder) {
  testing_support::TempWorkingFolder folder;
  const fs::path root = folder.path() / "www";
  const char* files[] = {
      "kv/release.json",         "kv/release.sig",
      "kv/patch.id",             "kv/Patcher.exe",
      "index.html",              "patch/1.0.2/GameData.index.json",
      "patch/1.0.2/GameData.zip", "patch/1.0.1/GameData.zip",
      "patch/1.0.1/notes.txt",   "patch/latest/GameData.zip",
      "kv/.release.json.pending", "patch/1.0.3/.GameData.zip.publishing-abc123",
      ".hidden/patch.id",
  };
  for (const char* name : files) testing_support::WriteFile(root / name, name);
  const std::vector<fs::path> expected = {
      "patch/1.0.1/GameData.zip", "patch/1.0.2/GameData.index.json",
      "patch/1.0.2/GameData.zip", "index.html",
      "patch/1.0.1/notes.txt",    "patch/latest/GameData.zip",
      "kv/Patcher.exe",           "kv/patch.id",
      "kv/release.sig",           "kv/release.json",
  };
  EXPECT_EQ(publish::PublicationOrder(root, {root / "kv", root / "patch"}), expected);
  const std::vector<fs::path> otherLayout = {
      "files/1.0.1/GameData.zip", "kv/patch.id", "check/patch.id", "check/release.json"};
  fs::remove_all(root);
  for (const char* name : {"check/release.json", "check/patch.id", "kv/patch.id",
                           "files/1.0.1/GameData.zip"}) {
    testing_support::WriteFile(root / name, name);
  }
  EXPECT_EQ(publish::PublicationOrder(root, {root / "check/", root / "files"}), otherLayout);
}

}  // namespace
