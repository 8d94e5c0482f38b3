/*
 * Checks the zpp zip reader against archives that BuildZipArchive makes in memory. A zppArchive
 * registers its members in the global zppIndex for as long as it lives, and an izppstream opened
 * on an entry found there reads that member back. The tests cover case- and slash-insensitive
 * names, the search for the end record, the error message for each kind of damage, members that
 * cannot be read, seeking, priority and prefix settings, and the comment parser.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "publish/archive_writer.h"
#include "ui/zip/zpp_archive.h"
#include "ui/zip/zpp_comment.h"
#include "ui/zip/zpp_error.h"
#include "ui/zip/zpp_index.h"
#include "ui/zip/zpp_stream.h"

using publish::BuildZipArchive;

namespace {

// The message of the zppError that opening `bytes` throws, or "" when it opens.
std::string OpenError(std::string bytes) {
  // The archive lives only inside the try, so a successful open registers its members and
  // unregisters them again before this returns.
  try {
    zppArchive archive("res.zip", std::move(bytes));
    return "";
  } catch (const zppError& e) {
    return e.what();
  }
}

// The whole member as read through an izppstream; nothing when opening throws.
std::optional<std::string> ReadMember(std::string_view name) {
  // Only archives still alive are searched, so this call must happen while the archive that holds
  // the member exists.
  const zppZipEntry* entry = zppIndex::Global().Find(name);
  if (entry == nullptr) return std::nullopt;
  izppstream in;
  try {
    in.open(*entry);
  } catch (const zppError&) {
    return std::nullopt;
  }
  std::ostringstream out;
  // Streaming the buffer reads the member to its end, across as many refills as it takes.
  out << in.rdbuf();
  return out.str();
}

std::string Patterned(std::size_t size) {
  std::string s(size, '\0');
  // The low byte steps by 7 and shifts by one every 251 bytes, so the data never settles into a
  // short repeat.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(ZipArchive, ServesStoredAndDeflatedMembersByNormalisedName) {
  const std::string big = Patterned(100'000);  // several input chunks and stream buffers
  // The third field is the ZIP method: 0 stores the bytes as they are and 8 deflates them.
  zppArchive archive("res.zip", BuildZipArchive({{"bg_sea.png", "stored bytes", 0},
                                                 {"Skin\\Main.XML", "<x/>", 8},
                                                 {"big.bin", big, 8},
                                                 {"empty.txt", "", 8}}));
  struct Case {
    const char* asked;
    std::optional<std::string> expected;
  } cases[] = {
      {"bg_sea.png", "stored bytes"},
      {"BG_SEA.PNG", "stored bytes"},
      {"skin/main.xml", "<x/>"},
      {"SKIN\\MAIN.xml", "<x/>"},
      {"big.bin", big},
      {"empty.txt", ""},
      {"main.xml", std::nullopt},
      {"bg_sea", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    // A wrong case or a backslash still finds the member, but a name that drops its folder or its
    // extension does not.
    EXPECT_EQ(ReadMember(c.asked), c.expected);
  }
}

TEST(ZipArchive, FindsTheEndRecordAcrossBlockBordersAndWithinTheWindow) {
  // The record's signature lies 22 + comment bytes before the end; blocks of 1028 bytes step
  // back 1024 bytes at a time over the last 65535 bytes.
  struct Case {
    // The record is 22 bytes, so the comment length alone fixes its place: 1006 + 22 = 1028, one
    // whole block.
    std::size_t commentLength;
    bool found;
  } cases[] = {{0, true},     {1005, true},   {1006, true},  {1007, true}, {1008, true},
               {1009, true},  {1010, true},   {2031, true},  {2032, true}, {2033, true},
               {65513, true}, {65514, false}, {65535, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commentLength);
    const std::string zip =
        BuildZipArchive({{"a.txt", "alpha", 8}}, std::string(c.commentLength, 'c'));
    const std::size_t at = zppFindEndOfCentralDirectory(zip);
    // zppFindEndOfCentralDirectory returns 0 when it finds nothing.
    EXPECT_EQ(at, c.found ? zip.size() - 22 - c.commentLength : 0);
    if (c.found) {
      zppArchive archive("res.zip", zip);
      EXPECT_EQ(ReadMember("A.TXT"), "alpha");
    } else {
      EXPECT_EQ(OpenError(zip), "zppParseZip: can't find end-of-central directory record");
    }
  }
}

TEST(ZipArchive, RefusesDamagedArchivesWithTheirMessage) {
  const std::string good = BuildZipArchive({{"a.txt", "alpha", 0}, {"b.txt", "beta", 8}});
  // Without a comment the end record is the last 22 bytes; its disk number is at +4, the directory
  // offset at +16 and the comment length at +20.
  const std::size_t eocd = good.size() - 22;
  // The central records start at the first central signature, because the stored members' data
  // holds no such bytes.
  const std::size_t central = good.find("PK\1\2");
  const auto patched = [&](std::size_t at, std::string bytes) {
    std::string z = good;
    z.replace(at, bytes.size(), bytes);
    return z;
  };
  // Each case damages one field of the good archive; by ZIP's layout a local header keeps the
  // method at 8, the CRC at 14, the real size at 22 and the extra length at 28.
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty archive: record at offset 0", BuildZipArchive({}),
       "zppParseZip: can't find end-of-central directory record"},
      {"record cut short", good.substr(0, good.size() - 4),
       "zppParseZip: can't read end-of-central directory record"},
      {"multi-disk", patched(eocd + 4, std::string("\1\0", 2)),
       "zppParseZip: multi-disk archives not supported."},
      {"comment past the end", patched(eocd + 20, "\x10\0"), "error reading zip comment"},
      {"directory offset past the end", patched(eocd + 16, "\xFF\xFF\0\0"),
       "Can't seek to central directory record"},
      {"directory cut short", good.substr(0, central + 20) + good.substr(eocd),
       "Can't read central directory record"},
      {"central magic", patched(central, "PK\1\3"), "Invalid magic number in central file header"},
      {"name past the end", patched(central + 28, "\xFF\xFF"),
       "Can't read filename from central directory"},
      {"local offset past the end", patched(central + 42, "\xFF\xFF\xFF\0"),
       "Can't seek to local file header"},
      {"local magic", patched(0, "PK\3\5"), "Local file header invalid magic number"},
      {"local method", patched(8, std::string("\x08\0", 2)),
       "local/central header mismatch: method"},
      {"local crc", patched(14, "\1\2\3\4"), "local/central header mismatch: crc32"},
      {"local size", patched(22, std::string("\x09\0", 2)),
       "local/central header mismatch: realSize"},
      {"local extra length", patched(28, std::string("\x01\0", 2)),
       "local/central header mismatch: extraLength"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenError(c.bytes), c.message);
    // A failed open must leave no member of the archive registered in the global index.
    EXPECT_EQ(zppIndex::Global().Find("a.txt"), nullptr);  // nothing left behind
  }
  // The good archive itself must open, so each error above comes from its patch alone.
  EXPECT_EQ(OpenError(good), "");
}

// Rewrites a field of the first member in both its local header and its central record.
std::string PatchFirstMember(std::string zip, std::size_t localAt, std::string_view bytes) {
  const std::size_t central = zip.find("PK\1\2");
  zip.replace(localAt, bytes.size(), bytes);
  // A central record has a version-made-by field that the local header lacks, so each shared field
  // sits 2 bytes further on.
  zip.replace(central + localAt + 2, bytes.size(), bytes);  // central fields sit 2 bytes later
  return zip;
}

TEST(ZipArchive, MembersThatCannotBeReadFailCleanly) {
  const std::string deflate8("\x08\0", 2);
  struct Case {
    const char* name;
    std::string zip;
    std::size_t realSize;
  } cases[] = {
      // A reserved block type: inflate reports a data error at once.
      {"corrupt deflate data",
       PatchFirstMember(BuildZipArchive({{"m.bin", std::string(64, '\xFF'), 0}}), 8, deflate8), 64},
      {"deflate data shorter than its size",
       PatchFirstMember(BuildZipArchive({{"m.bin", "hello", 8}}), 22, std::string("\x64\0\0\0", 4)),
       100},
      {"stored data shorter than its size",
       PatchFirstMember(BuildZipArchive({{"m.bin", "hello", 0}}), 22, std::string("\x64\0\0\0", 4)),
       100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zppArchive archive("res.zip", c.zip);
    const zppZipEntry* entry = zppIndex::Global().Find("m.bin");
    ASSERT_NE(entry, nullptr);
    izppstream in;
    in.open(*entry);
    // The buffer asks for the full real size, which the damaged data cannot supply.
    std::string out(c.realSize, '\0');
    in.read(out.data(), static_cast<std::streamsize>(c.realSize));
    // A read that ends early must show as a short count, not as a hang or a crash.
    EXPECT_LT(static_cast<std::size_t>(in.gcount()), c.realSize);
    // Reopening a stream that already has a member must throw, even after a failed read.
    EXPECT_THROW(in.open(*entry), zppError);  // one member per stream buffer
  }
  zppArchive archive("res.zip", BuildZipArchive({{"odd.bin", "data", 12}, {"ok.txt", "fine", 8}}));
  // The member with an unhandled method is refused, while the member after it in the same archive
  // still reads.
  EXPECT_EQ(ReadMember("odd.bin"), std::nullopt);  // unknown method: opening fails
  EXPECT_EQ(ReadMember("ok.txt"), "fine");
}

TEST(ZipArchive, SeeksFromTheStartOrTheEndButNotFromTheCurrentPosition) {
  zppArchive archive("res.zip", BuildZipArchive({{"m.txt", "0123456789", 8}}));
  izppstream in;
  in.open(*zppIndex::Global().Find("m.txt"));
  char c = 0;
  EXPECT_TRUE(in.seekg(4).get(c));
  EXPECT_EQ(c, '4');
  EXPECT_TRUE(in.seekg(-2, std::ios::end).get(c));
  EXPECT_EQ(c, '8');
  // Seeking 2 back from the end of 10 bytes lands on 8, and the get moves on to 9.
  EXPECT_EQ(in.tellg(), 9);
  in.seekg(1, std::ios::cur);
  // A relative seek is refused, and the refusal sets the stream's bad bit.
  EXPECT_TRUE(in.bad());
}

TEST(ZipArchive, HigherPriorityWinsAndEqualPriorityKeepsTheFirst) {
  zppArchive first("first.zip", BuildZipArchive({{"a.txt", "first"}, {"b.txt", "first"}}));
  zppArchive second("second.zip", BuildZipArchive({{"a.txt", "second"}}, "%ZPP%\nZPP_PRIORITY=5"));
  zppArchive third("third.zip", BuildZipArchive({{"b.txt", "third"}}));
  // Priority 5 in the comment of the second archive beats the default, so its a.txt wins.
  EXPECT_EQ(ReadMember("a.txt"), "second");
  // The third archive has the same priority as the first, so the b.txt registered first stays.
  EXPECT_EQ(ReadMember("b.txt"), "first");
  {
    zppArchive prefixed("p.zip", BuildZipArchive({{"c.txt", "c"}}, "%ZPP%\nZPP_DIR_PREFIX=Skin"));
    // The prefix is joined to the member's name as a folder, and case is ignored when looking it
    // up.
    EXPECT_EQ(ReadMember("skin/c.txt"), "c");
    EXPECT_EQ(ReadMember("c.txt"), std::nullopt);
  }
  EXPECT_EQ(ReadMember("skin/c.txt"), std::nullopt);  // gone with its archive
}

TEST(ZipComment, ReadsSettingsUntilTheFirstSyntaxError) {
  struct Case {
    const char* name;
    std::string comment;
    std::map<std::string, std::string> values;
    std::string error;
  } cases[] = {
      {"not ours", "ZPP_PRIORITY=3", {}, ""},
      {"words and strings",
       "%ZPP%\r\n  # remark\n% remark\rA = 1 trailing\nB='x y'\r\nC=\"q\"",
       {{"A", "1"}, {"B", "x y"}, {"C", "q"}},
       ""},
      {"no equals",
       "%ZPP%\nA=1\nB\nC=3",
       {{"A", "1"}},
       "syntax error parsing zipcomment: didn't find '='"},
      {"something else than equals",
       "%ZPP%\nA : 1",
       {},
       "syntax error parsing zipcomment: expecting '='"},
      {"no value", "%ZPP%\nA =  ", {}, "syntax error parsing zip comment: premature end of line\n"},
      {"open string",
       "%ZPP%\nA='x",
       {},
       "syntax error parsing zip comment: missing string terminator\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings count only after a %ZPP% first line. Lines may end in CR, LF or CRLF; lines
    // starting with # or % are remarks; a word value ends at its first blank; a quoted value keeps
    // its spaces.
    const zppCommentSettings settings = zppParseComment(c.comment);
    EXPECT_EQ(settings.values, c.values);
    // Parsing stops at the first error, keeping the values read before it and recording the
    // message of that error.
    EXPECT_EQ(settings.error, c.error);
  }
}

}  // namespace
