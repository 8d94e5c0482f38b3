/*
 * Tests the checks made on archive member names. CheckMemberName sorts a name and its zip
 * attributes into one MemberNameProblem. MemberFolder, IsFolderMember and IsResourceFolder split
 * off a member's folder part and test it. UnixExecuteBits takes execute bits from the attributes.
 */
#include "patch/member_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

// Zip external attributes hold a Unix mode in their high 16 bits; the low 16 hold DOS attributes.
constexpr std::uint32_t UnixMode(unsigned mode) {
  return static_cast<std::uint32_t>(mode) << 16;
}

TEST(MemberPath, NamesThatStayInsideTheGameFolderAreFitAndOthersAreNot) {
  using P = MemberNameProblem;
  struct Case {
    std::string name;
    std::uint32_t attributes;
    MemberNameProblem expected;
  } cases[] = {
      {"readme.txt", 0, P::kNone},
      {"Data/Maps/level1.map", 0, P::kNone},
      {"Data\\Maps\\level1.map", 0, P::kNone},
      {"Data/Empty/", 0, P::kNone},
      {"./patch.txt", 0, P::kNone},
      {"..a/b..", 0, P::kNone},  // dots inside a name are no parent component
      {"a/.../b", 0, P::kNone},
      {"a/C:/b", 0, P::kNone},  // a colon after the start names no drive here
      {"bin/run", UnixMode(S_IFREG | 0755), P::kNone},
      {"Data/", UnixMode(S_IFDIR | 0755), P::kNone},
      {"", 0, P::kEmpty},
      {std::string("a\0/../../x", 10), 0, P::kNulByte},
      {"/etc/passwd", 0, P::kAbsolute},
      {"\\Windows\\x", 0, P::kAbsolute},
      {"\\\\server\\share\\x", 0, P::kAbsolute},
      {"C:\\x", 0, P::kDriveLetter},
      {"c:x", 0, P::kDriveLetter},
      {"Z:/x", 0, P::kDriveLetter},
      {"..", 0, P::kParentComponent},
      {"../x", 0, P::kParentComponent},
      {"..\\x", 0, P::kParentComponent},
      {"a/../../x", 0, P::kParentComponent},
      {"a\\..\\..\\x", 0, P::kParentComponent},
      {"a/..", 0, P::kParentComponent},
      {"a/../", 0, P::kParentComponent},
      {"link", UnixMode(S_IFLNK | 0777), P::kSymbolicLink},
      {"Data/link/", UnixMode(S_IFLNK | 0777), P::kSymbolicLink},
      {"release.pub", 0, P::kReleaseTrust},
      {"res/Release.PUB", 0, P::kReleaseTrust},
      {"sub\\release.state", 0, P::kReleaseTrust},
      {"release.pub.txt", 0, P::kNone},
  };
  for (const auto& c : cases) {
    // PrintToString shows the NUL and the backslashes escaped in the trace.
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(CheckMemberName(c.name, c.attributes), c.expected);
  }
}

TEST(MemberPath, FolderPartAndTheResourceTest) {
  // The folder part keeps its trailing separator and is empty for a top-level file. The resource
  // cases fit a case-insensitive "res" directly followed by a separator anywhere in the folder
  // part: "Textures/" and "Shares/" count, but "resources/" does not.
  struct Case {
    const char* name;
    const char* folder;
    bool folderMember;
    bool resource;
  } cases[] = {
      {"readme.txt", "", false, false},
      {"res.txt", "", false, false},
      {"res/", "res/", true, true},
      {"res/ui/main.xml", "res/ui/", false, true},
      {"RES\\ui\\main.xml", "RES\\ui\\", false, true},
      {"Data/Textures/stone.dds", "Data/Textures/", false, true},  // "textu-res/"
      {"Shares/x", "Shares/", false, true},
      {"Data/resources/x", "Data/resources/", false, false},
      {"Data/Res", "Data/", false, false},  // a file named Res, not a folder
      {"Data/Empty/", "Data/Empty/", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MemberFolder(c.name), c.folder);
    EXPECT_EQ(IsFolderMember(c.name), c.folderMember);
    EXPECT_EQ(IsResourceFolder(MemberFolder(c.name)), c.resource);
  }
}

TEST(MemberPath, ExecuteBitsComeOnlyFromAUnixMode) {
  // 0755 masked with 0111 leaves 0111; 0644 has no execute bit.
  EXPECT_EQ(UnixExecuteBits(UnixMode(S_IFREG | 0755)), 0111u);
  EXPECT_EQ(UnixExecuteBits(UnixMode(S_IFREG | 0644)), 0u);
  // 0x20 lies in the low 16 bits, where there is no Unix mode to read.
  EXPECT_EQ(UnixExecuteBits(0x20), 0u);  // the DOS archive bit alone
}

}  // namespace
