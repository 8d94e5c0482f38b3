/*
 * Checks ExecutableImageSize, which reads an ELF header and returns the offset where the image
 * ends. That end is the further of the section header table's end and any segment's end, so bytes
 * appended after the image are not counted. Shapes it refuses, files that are not ELF, and missing
 * files all give -1. The last test holds it to a real linked program, the test binary itself.
 */
#include "platform/executable_image.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/elf_fixture.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using testing_support::ElfShape;
using testing_support::MakeElf;
using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

TEST(ExecutableImageSize, EndsAtTheLastTableOrSegment) {
  struct Case {
    const char* name;
    ElfShape shape;
    std::string attached;
    // The image end, or -1 for a refusal. For example, a table at 400 with three 64-byte entries
    // ends at 592. A segment at 512 of 1000 bytes ends at 1512, which beats a table that ends at
    // 200 + 2 * 64 = 328. In 32-bit files an entry is 40 bytes, so 100 + 4 * 40 = 260.
    std::int64_t expected;
  } cases[] = {
      {"section table last",
       {.segments = {{0, 300}}, .sectionTableOffset = 400, .sectionCount = 3},
       "",
       400 + 3 * 64},
      {"attached data is not counted",
       {.segments = {{0, 300}}, .sectionTableOffset = 400, .sectionCount = 3},
       "PK\5\6tail",
       400 + 3 * 64},
      {"segment reaches further than the sections",
       {.segments = {{0, 100}, {512, 1000}},
        .sectionTableOffset = 200,
        .sectionCount = 2,
        .fileSize = 1512},
       "zz",
       1512},
      {"no sections, no segments: the header alone", {.fileSize = 64}, "x", 64},
      {"32-bit",
       {.elfClass = 1, .segments = {{0, 90}}, .sectionTableOffset = 100, .sectionCount = 4},
       "a",
       100 + 4 * 40},
      {"big-endian", {.byteOrder = 2, .sectionTableOffset = 100, .sectionCount = 1}, "", -1},
      {"section entry size of the other class",
       {.sectionTableOffset = 100, .sectionCount = 1, .sectionEntrySize = 40},
       "",
       -1},
      {"segment past the end of the file",
       {.segments = {{0, 5000}}, .sectionTableOffset = 100, .sectionCount = 1},
       "",
       -1},
      {"extended section numbering", {.sectionTableOffset = 100, .fileSize = 300}, "", -1},
  };
  TempWorkingFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The attached bytes follow the built image, so the expected size never includes them.
    WriteFile("exe", MakeElf(c.shape) + c.attached);
    EXPECT_EQ(ExecutableImageSize("exe"), c.expected);
  }
}

TEST(ExecutableImageSize, RefusesWhatIsNotAnElfFile) {
  TempWorkingFolder folder;
  std::string truncated = MakeElf({.sectionTableOffset = 100, .sectionCount = 1});
  // Forty bytes is shorter than the 64-byte header of a 64-bit ELF file, so the header cannot be
  // read whole.
  truncated.resize(40);
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""}, {"text", "#!/bin/sh\necho hi\n"}, {"truncated header", truncated}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteFile("exe", bytes);
    EXPECT_EQ(ExecutableImageSize("exe"), -1);
  }
  // A missing file gives the same -1 as a malformed one.
  EXPECT_EQ(ExecutableImageSize("missing"), -1);
}

TEST(ExecutableImageSize, TheTestProgramIsItsWholeFile) {
  const auto self = ExecutablePath();
  ASSERT_FALSE(self.empty());
  // The test binary has nothing appended, so its image must span the whole file.
  EXPECT_EQ(ExecutableImageSize(self), static_cast<std::int64_t>(std::filesystem::file_size(self)));
}

}  // namespace
}  // namespace platform
