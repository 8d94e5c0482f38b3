#include "patch/replaced_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "patch/background_closer.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Whatever is in the way is replaced by a new file, whether or not the folder's listing knew of
// it (an entry can appear after the folder was read): an old executable stays executable, and a
// planted link is never written through.
TEST(ReplacedFile, WhateverIsInTheWayIsReplacedAndNeverWrittenThrough) {
  struct Case {
    const char* inTheWay;  // "", "file", "executable" or "link"
    bool listed;
    bool executable;
  } cases[] = {
      {"", false, false},     {"", true, false},           {"file", true, false},
      {"file", false, false}, {"executable", false, true}, {"link", true, false},
      {"link", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.inTheWay) + (c.listed ? " listed" : " not listed"));
    testing_support::TempWorkingFolder folder;
    WriteFile("outside", "kept");
    const std::string way = c.inTheWay;
    if (way == "file" || way == "executable") WriteFile("name", "old content");
    if (way == "executable") fs::permissions("name", fs::perms::owner_exec, fs::perm_options::add);
    if (way == "link") fs::create_symlink("outside", "name");
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    {
      BackgroundCloser oldFiles;
      ReplacedFile file;
      ASSERT_TRUE(file.Create(here, "name", 0, oldFiles, c.listed));
      ASSERT_TRUE(file.Write(std::string_view("new")));
      ASSERT_TRUE(file.Close());
    }
    ::close(here);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("name")));
    EXPECT_EQ(ReadFile("name"), "new");
    EXPECT_EQ(ReadFile("outside"), "kept");
    EXPECT_EQ((fs::status("name").permissions() & fs::perms::owner_exec) != fs::perms::none,
              c.executable);
  }
}

TEST(ReplacedFile, AFolderInTheWayIsNotReplaced) {
  testing_support::TempWorkingFolder folder;
  fs::create_directory("name");
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  BackgroundCloser oldFiles;
  for (const bool listed : {true, false}) {
    ReplacedFile file;
    EXPECT_FALSE(file.Create(here, "name", 0, oldFiles, listed));
  }
  ::close(here);
  EXPECT_TRUE(fs::is_directory("name"));
}

}  // namespace
