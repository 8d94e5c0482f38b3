/*
 * Checks ApplyDeleteList, which removes the files and folders a list names, line by line, inside
 * one game folder. Each case rebuilds the same game folder and a folder beside it, then applies
 * one list. It expects the tree to lose exactly that case's entries, the working directory to be
 * unchanged, and the outside file to survive.
 */
#include "launch/delete_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;

// Every entry below `root`, symbolic links not followed, as relative paths.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(entry.path().lexically_relative(root).string());
  }
  return entries;
}

// A game folder with files, folders and a link to a folder beside it.
void MakeGame(const fs::path& game, const fs::path& outside) {
  for (const char* file :
       {"x.dat", "data/x.dat", "root.log", "sub/dir/old_1.tmp", "sub/dir/Old_2.TMP",
        "sub/dir/a.bak", "sub/dir/keep.txt", "full/f.txt", "release.state", "res/release.pub"}) {
    WriteFile(game / file, "x");
  }
  fs::create_directories(game / "sub/dir/old_folder.tmp");
  fs::create_directories(game / "empty");
  WriteFile(outside / "secret.txt", "x");
  // The link leads out of the game folder, so anything reached through it must be left alone.
  fs::create_directory_symlink(outside, game / "link");
}

TEST(DeleteList, AppliesEachLineInsideTheGameFolderOnly) {
  testing_support::TempWorkingFolder folder;
  const std::string absoluteSecret = (folder.path() / "outside/secret.txt").string();
  // 251 "./" pairs make 502 bytes and "/root.log" adds 9 more, 511 in all, a path that still names
  // root.log.
  const std::string dots511 = [] {
    std::string line;
    for (int i = 0; i < 251; ++i) line += "./";
    return line + "/root.log";
  }();
  const std::string dots512 = dots511.substr(1);
  // Patterns after "|" apply in the folder of the line's first path and match any letter case.
  // Folders go only when empty, a link is removed as itself and not followed, and the release key
  // and state files are never removed, even by pattern. The zero-byte case is built with an
  // explicit length so that the string keeps the zero and what follows it.
  struct Case {
    const char* name;
    std::string list;
    std::set<std::string> removed;
  } cases[] = {
      {"climbing out", "data/../x.dat\n", {}},
      {"drive letter", "C:\\x.dat\n", {}},
      {"environment variable", "%TEMP%\\x.dat\n", {}},
      {"absolute path", absoluteSecret + "\n\\x.dat\n/x.dat\n", {}},
      // The byte-order mark drops out when the line is converted: the converted line is judged.
      {"byte-order mark, then absolute path", "\xEF\xBB\xBF" + absoluteSecret + "\n", {}},
      {"byte-order mark, then a file", "\xEF\xBB\xBFx.dat\n", {"x.dat"}},
      {"patterns in a sub-folder",
       "sub/dir/old_*.tmp|*.bak\n",
       {"sub/dir/old_1.tmp", "sub/dir/Old_2.TMP", "sub/dir/a.bak"}},
      {"a pattern matching nothing stops the line", "sub/dir/none_*.tmp|*.bak\n", {}},
      {"empty patterns are passed over", "sub/dir/||*.bak\n", {"sub/dir/a.bak"}},
      {"patterns in the game folder", "*.LOG\n", {"root.log"}},
      {"an empty folder", "empty\n", {"empty"}},
      {"a folder that is not empty", "full\nsub\n", {}},
      {"a file, any letter case and separator", "SUB\\DIR\\KEEP.TXT\n", {"sub/dir/keep.txt"}},
      {"through a link to outside", "link/secret.txt\nlink/*.txt\n", {}},
      {"the link itself", "link\n", {"link"}},
      {"line ends with carriage returns", "\r\nroot.log\r\nx.dat\r\n", {"root.log", "x.dat"}},
      {"no line end at the end", "x.dat", {"x.dat"}},
      {"a line of 511 bytes", dots511 + "\n", {"root.log"}},
      {"a line of 512 bytes", dots512 + "\n", {}},
      {"a missing name", "nothing.here\nnothing/*.here\n", {}},
      {"the release keys and state, by name or pattern",
       "release.state\nres/release.pub\nrelease.*\nres/*.pub\n",
       {}},
      {"a zero byte ends the line", std::string("x.dat\0/../../outside", 21) + "\n", {"x.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path game = folder.path() / "game";
    const fs::path outside = folder.path() / "outside";
    // Removing both folders first gives each case the same starting tree.
    fs::remove_all(game);
    fs::remove_all(outside);
    MakeGame(game, outside);
    const std::set<std::string> before = Tree(game);
    const fs::path current = fs::current_path();

    ApplyDeleteList(c.list, game);

    EXPECT_EQ(fs::current_path(), current);
    std::set<std::string> expected;
    for (const auto& entry : before) {
      if (!c.removed.contains(entry)) expected.insert(entry);
    }
    EXPECT_EQ(Tree(game), expected);
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  }
}

}  // namespace
