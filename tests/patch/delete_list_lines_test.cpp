// Which files the deletion list removes, as the check of the game files asks it.

#include "patch/delete_list_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(DeleteListLines, RemovesWhatALineOrAPatternOfItsFolderNames) {
  const std::string list =
      "Data\\Old\\Map1.bin\r\n"
      "logs/*.log|*.tmp\n"
      "*.bak\n"
      "../outside.txt\n"
      "C:/elsewhere.txt\n"
      "system/release.pub\n" +
      std::string(600, 'x') + "\n";
  const struct {
    std::string path;
    bool removed;
  } cases[] = {
      {"data/old/map1.bin", true},  // either separator, any case
      {"Data/Old/Map1.bin.x", false},
      {"logs/today.log", true},  // a pattern of the line's folder
      {"logs/swap.tmp", true},   // its second pattern
      {"logs/deeper/today.log", false},
      {"notes.bak", true},  // a pattern line of the game folder itself
      {"Data/notes.bak", false},
      {"outside.txt", false},  // lines that climb out or name a drive are never applied
      {"elsewhere.txt", false},
      {"system/release.pub", false},   // nor lines that name the release's trust files
      {std::string(600, 'x'), false},  // nor a line too long to be whole
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DeleteListRemoves(list, c.path), c.removed) << c.path;
  }
}

}  // namespace
