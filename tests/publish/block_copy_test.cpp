// The chunked copies of large changed files whose older copy holds much of them: written beside the
// archive, listed in the signed index, readable by the patcher's header reader, and covered by
// verify and refresh.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include "patch/chunked_header.h"
#include "patch/release/archive_index.h"
#include "platform/digest.h"
#include "publish/block_writer.h"
#include "publish/publish_fixture.h"
#include "publish/release_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kDay;
using testing_support::kFirstPublication;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The block threshold both publications get; Big #1.pak is four times it, new.pak exactly it and
// almost.pak one byte under it.
constexpr std::uint64_t kThreshold = 64 * 1024;

// Equal seeds give equal bytes, so the second tree can share long runs with the first simply by
// reusing a seed; each byte keeps the low bits of one generator output.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class BlockCopyTest : public testing_support::PublishFixture {
 protected:
  // The second tree starts as a copy of the first, so same.pak is unchanged there; the
  // publications must run in this order, 1.0.1 from the empty tree and then 1.0.2 over it.
  void PublishTwoVersions() {
    WriteFile(treeA_ / "Data/big.pak", Noise(300000, 1));
    WriteFile(treeA_ / "Data/same.pak", Noise(200000, 2));
    WriteFile(treeA_ / "Data/Big #1.pak", Noise(4 * kThreshold, 3));
    WriteFile(treeA_ / "Data/rewritten.pak", Noise(300000, 5));
    fs::copy(treeA_ / "Data", treeB_ / "Data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Seed 1 again, so this differs from the older big.pak only in the ten bytes at offset 150000.
    std::string big = Noise(300000, 1);
    big.replace(150000, 10, "0123456789");
    WriteFile(treeB_ / "Data/big.pak", big);
    // The space and '#' in this name are what the no-space check on its chunked copy's path
    // exercises.
    WriteFile(treeB_ / "Data/Big #1.pak", Noise(4 * kThreshold, 3) + "appended");
    // Large and changed, but sharing nothing with the older file: fetched whole.
    WriteFile(treeB_ / "Data/rewritten.pak", Noise(300000, 6));
    WriteFile(treeB_ / "Data/new.pak", Noise(kThreshold, 4));  // no older file to build from
    WriteFile(treeB_ / "Data/almost.pak", Noise(kThreshold - 1, 7));
    for (std::uint32_t build : {1u, 2u}) {
      publish::ReleaseRequest request = Request(build == 1 ? empty_ : treeA_,
                                                build == 1 ? treeA_ : treeB_, build);
      request.blockThreshold = kThreshold;
      publish::PublishRelease(request);
    }
  }

  // On a parse failure the fault is reported and an empty index comes back, so the callers' loops
  // find no members instead of crashing.
  ArchiveIndex Index(std::uint32_t build) const {
    std::string fault;
    const auto index = ParseArchiveIndex(
        ReadFile(server_ / "patch" / ("1.0." + std::to_string(build)) / "GameData.index.json"),
        fault);
    EXPECT_TRUE(index) << fault;
    return index.value_or(ArchiveIndex{});
  }
};

TEST_F(BlockCopyTest, OnlyLargeFilesChangedInPartGetAChunkedCopyThatReadsBackAsTheFile) {
  PublishTwoVersions();
  const ArchiveIndex index = Index(2);
  std::set<std::string> chunked;
  for (const IndexedMember& member : index.members) {
    SCOPED_TRACE(member.name);
    EXPECT_NE(member.name, "Data/same.pak");  // unchanged: not in the archive at all
    // Only members listed with a chunked copy are checked further.
    if (!member.blocks) continue;
    chunked.insert(member.name);
    const BlockCopy& copy = *member.blocks;
    EXPECT_TRUE(copy.path.starts_with("1.0.2/blocks/")) << copy.path;
    EXPECT_EQ(copy.path.find(' '), std::string::npos);
    const fs::path path = server_ / "patch" / copy.path;
    // Size, whole-file digest and header digest must all match what the signed index lists.
    EXPECT_EQ(fs::file_size(path), copy.size);
    EXPECT_EQ(platform::FileDigestHex(path, platform::DigestKind::kSha256), copy.sha256);
    EXPECT_EQ(platform::FileDigestHex(path, platform::DigestKind::kSha256, copy.headerSize),
              copy.headerSha256);
    // What the patcher reads of it inflates, chunk by chunk, to the new tree's file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string why;
    const auto header = ChunkedHeader::Read(fd, copy.headerSize, copy.size, member.size, why);
    ASSERT_TRUE(header) << why;
    std::string plain;
    std::vector<char> bytes;
    // The whole copy is on disk here, so every chunk must be present and inflatable, and their
    // concatenation must equal the new tree's file.
    for (std::size_t i = 0; i < header->chunks().size(); ++i) {
      EXPECT_TRUE(header->HasChunk(i));
      ASSERT_TRUE(header->InflateChunk(i, bytes)) << i;
      plain.append(bytes.data(), bytes.size());
    }
    ::close(fd);
    EXPECT_EQ(plain, ReadFile(treeB_ / member.name));
  }
  // rewritten.pak shares nothing with its older copy, new.pak and almost.pak have no older copy,
  // and same.pak is unchanged, leaving just these two.
  EXPECT_EQ(chunked, (std::set<std::string>{"Data/Big #1.pak", "Data/big.pak"}));
  for (const IndexedMember& member : Index(1).members)
    EXPECT_FALSE(member.blocks) << member.name;  // the first version has nothing older
  EXPECT_FALSE(fs::exists(server_ / "patch/1.0.1/blocks"));
  std::string output;
  std::string fault;
  // After both publications the server must still verify two days after the first one.
  EXPECT_EQ(Verify(kFirstPublication + 2 * kDay, output, fault), 0) << fault;
}

TEST_F(BlockCopyTest, AChangedChunkedCopyFailsVerifyAndRefresh) {
  PublishTwoVersions();
  const ArchiveIndex index = Index(2);
  const auto big = std::find_if(index.members.begin(), index.members.end(),
                                [](const IndexedMember& m) { return m.name == "Data/big.pak"; });
  ASSERT_TRUE(big != index.members.end() && big->blocks);
  const BlockCopy copy = *big->blocks;
  const fs::path path = server_ / "patch" / copy.path;
  // Kept so the copy can be restored after the corrupted cases.
  const std::string good = ReadFile(path);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The changed final byte falls inside a chunk, the byte at offset 40 is taken as lying in the
  // header, and the third case keeps only half the file.
  const Case cases[] = {
      {"a byte of a chunk changed", good.substr(0, good.size() - 1) + "\x01"},
      {"a byte of the header changed", good.substr(0, 40) + "\x01" + good.substr(41)},
      {"cut short", good.substr(0, good.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, c.bytes);
    std::string output;
    std::string fault;
    EXPECT_NE(Verify(kFirstPublication + 2 * kDay, output, fault), 0);
    EXPECT_NE(fault.find(path.filename().string()), std::string::npos) << fault;
    // Refresh signs with the private key a day after the verify time and must stop with a data
    // error naming the same file.
    publish::RefreshRequest refresh;
    refresh.webRoot = server_;
    refresh.privateKey = keys_ / "release.key";
    refresh.now = kFirstPublication + 3 * kDay;
    std::string message;
    EXPECT_EQ(ExitCodeOf([&] { publish::RefreshRelease(refresh); }, message),
              publish::kExitDataError);
    EXPECT_NE(message.find(path.filename().string()), std::string::npos) << message;
  }
  // With the original bytes back, verify passes again, so the failures above came from the
  // corruption alone.
  WriteFile(path, good);
  std::string output;
  std::string fault;
  EXPECT_EQ(Verify(kFirstPublication + 2 * kDay, output, fault), 0) << fault;
}

// A chunk whose bytes differ from its digest never inflates, also where zstd would take it: the
// raw blocks it keeps incompressible bytes in carry no checksum of their own.
TEST_F(BlockCopyTest, AChunkThatIsNotTheListedOneNeverInflates) {
  PublishTwoVersions();
  const ArchiveIndex index = Index(2);
  const auto big = std::find_if(index.members.begin(), index.members.end(),
                                [](const IndexedMember& m) { return m.name == "Data/big.pak"; });
  ASSERT_TRUE(big != index.members.end() && big->blocks);
  const fs::path path = server_ / "patch" / big->blocks->path;
  std::string bytes = ReadFile(path);
  // One bit is flipped 1000 bytes before the end of the copy.
  const std::size_t flipped = bytes.size() - 1000;  // inside the last chunk's random bytes
  bytes[flipped] = static_cast<char>(bytes[flipped] ^ 1);
  WriteFile(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string why;
  const auto header =
      ChunkedHeader::Read(fd, big->blocks->headerSize, big->blocks->size, big->size, why);
  ASSERT_TRUE(header) << why;
  const std::size_t last = header->chunks().size() - 1;
  // Seven bytes to start with, so the size check after chunk 0 shows that InflateChunk replaces
  // the buffer's content instead of appending to it.
  std::vector<char> inflated(7, 'x');
  EXPECT_FALSE(header->HasChunk(last));
  EXPECT_FALSE(header->InflateChunk(last, inflated));
  // A bad last chunk leaves the first chunk readable.
  EXPECT_TRUE(header->InflateChunk(0, inflated));
  EXPECT_EQ(inflated.size(), header->chunks()[0].size);
  ::close(fd);
}

// "x y" and "x_y" must get different names, so turning a space into an underscore alone would
// collide; every name, even from a leading "../." or a 300-character input, has no slash, no
// leading dot, a .zck suffix and fewer than 255 characters.
TEST(BlockCopyName, SafeAndUnique) {
  const std::string a = publish::BlockCopyName("Data/x y.pak");
  const std::string b = publish::BlockCopyName("Data/x_y.pak");
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b, publish::BlockCopyName("../.hidden"),
                                  publish::BlockCopyName(std::string(300, 'a'))}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_FALSE(name.starts_with('.'));
    EXPECT_TRUE(name.ends_with(".zck"));
    EXPECT_LT(name.size(), 255u);
  }
}

}  // namespace
