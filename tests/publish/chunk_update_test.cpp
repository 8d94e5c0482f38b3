// Large files updated chunk by chunk from their chunked copies: a game folder one version behind
// holds older copies of two large packs; the patcher fetches only the chunks its copies lack,
// against a release published with patcher-publish and served on 127.0.0.1, and falls back to
// the whole member whenever anything the server sends is not what the release signed.

#include <gtest/gtest.h>

#include <charconv>
#include <ctime>
#include <functional>
#include <random>

#include "patch/member_staging.h"
#include "patch/patch_thread_fixture.h"
#include "patch/release/archive_index.h"
#include "platform/signature.h"
#include "platform/text_codec.h"
#include "publish/key_files.h"
#include "publish/release_writer.h"

namespace {

namespace fs = std::filesystem;
using patch_thread_testing::PatchThreadTest;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::size_t kPackSize = 1 << 20;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The bytes a request's "bytes=a-b" asks for; 0 for anything else.
std::uint64_t RangeLength(const std::string& range) {
  const auto dash = range.find('-');
  if (!range.starts_with("bytes=") || dash == std::string::npos) return 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::from_chars(range.data() + 6, range.data() + dash, first);
  std::from_chars(range.data() + dash + 1, range.data() + range.size(), last);
  return last >= first ? last - first + 1 : 0;
}

class ChunkUpdateTest : public PatchThreadTest {
 protected:
  // 1.0.1 brings two packs and a text; 1.0.2 changes ten bytes in the middle of one pack, inserts
  // 5000 bytes into the middle of the other, and changes the text.
  void SetUp() override {
    WriteFile(work_ / "trees/1.0.1/Data/changed.pak", RandomBytes(kPackSize, 1));
    WriteFile(work_ / "trees/1.0.1/Data/grown.pak", RandomBytes(kPackSize, 2));
    WriteFile(work_ / "trees/1.0.1/Data/readme.txt", "one");
    fs::copy(work_ / "trees/1.0.1", work_ / "trees/1.0.2", fs::copy_options::recursive);
    std::string changed = RandomBytes(kPackSize, 1);
    changed.replace(kPackSize / 2, 10, "0123456789");
    WriteFile(work_ / "trees/1.0.2/Data/changed.pak", changed);
    std::string grown = RandomBytes(kPackSize, 2);
    grown.insert(kPackSize / 2, RandomBytes(5000, 3));
    WriteFile(work_ / "trees/1.0.2/Data/grown.pak", grown);
    WriteFile(work_ / "trees/1.0.2/Data/readme.txt", "two");
    fs::create_directories(work_ / "trees/1.0.0");
    publish::WriteKeyPair(work_ / "keys");
    fs::remove_all(server_.root());  // the fixture's own release
    fs::create_directories(server_.root());
    Publish(1);
    Update();
    ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
    ASSERT_EQ(ReadFile("patch.id"), "1.0.1");
    Publish(2);
  }

  void Publish(std::uint32_t build) {
    publish::ReleaseRequest request;
    request.webRoot = server_.root();
    request.oldTree = work_ / "trees" / ("1.0." + std::to_string(build - 1));
    request.newTree = work_ / "trees" / ("1.0." + std::to_string(build));
    request.version = PatchVersion::Make(1, 0, build);
    request.privateKey = work_ / "keys/release.key";
    request.blockThreshold = 64 * 1024;
    request.now = std::time(nullptr);
    publish::PublishRelease(request);
    app_.releaseKeys = platform::ReadEd25519PublicKeys(ReadFile(work_ / "keys/release.pub"));
    ASSERT_TRUE(app_.releaseKeys);
  }

  void Update() {
    host_.boxes.clear();
    host_.ScriptAnswers({mb::kAnswerYes});
    app_.config.reset();  // reads "patch.id" again
    Run();
  }

  // Back to the game folder at 1.0.1, with nothing staged.
  void BackToFirstVersion() {
    fs::copy(work_ / "trees/1.0.1", game_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    WriteFile("patch.id", "1.0.1");
    fs::remove_all(kStagingFolderName);
  }

  // The chunked copies of 1.0.2 below the web root.
  std::vector<fs::path> ChunkedCopies() const {
    std::string fault;
    const auto index =
        ParseArchiveIndex(ReadFile(server_.root() / "patch/1.0.2/GameData.index.json"), fault);
    EXPECT_TRUE(index) << fault;
    std::vector<fs::path> copies;
    for (const IndexedMember& member : index.value_or(ArchiveIndex{}).members)
      if (member.blocks) copies.push_back(server_.root() / "patch" / member.blocks->path);
    return copies;
  }

  std::uint64_t ChunkedBytes() const {
    std::uint64_t total = 0;
    for (const fs::path& copy : ChunkedCopies()) total += fs::file_size(copy);
    return total;
  }

  struct Fetched {
    std::uint64_t chunkBytes = 0;     // asked of the chunked copies
    std::uint64_t largestMember = 0;  // the longest range asked of the archive
    bool wholeArchive = false;        // the archive asked for without a range
    bool headerAgain = false;         // a chunked copy's header asked for
  };
  Fetched Requests() const {
    Fetched fetched;
    for (const auto& request : server_.Requests()) {
      if (request.path.find("/blocks/") != std::string::npos) {
        fetched.chunkBytes += RangeLength(request.range);
        fetched.headerAgain |= request.range.starts_with("bytes=0-");
      } else if (request.path.find("/1.0.2/GameData.zip") != std::string::npos) {
        fetched.wholeArchive |= request.range.empty();
        fetched.largestMember = std::max(fetched.largestMember, RangeLength(request.range));
      }
    }
    return fetched;
  }

  void ExpectTheNewTree() {
    EXPECT_EQ(ReadFile("patch.id"), "1.0.2");
    for (const char* name : {"Data/changed.pak", "Data/grown.pak", "Data/readme.txt"})
      EXPECT_TRUE(ReadFile(name) == ReadFile(work_ / "trees/1.0.2" / name)) << name;
    EXPECT_FALSE(fs::exists(kStagingFolderName));
  }

  // Flips one byte every `step` bytes from `from` on, returning the file's old bytes.
  static std::string Tamper(const fs::path& path, std::size_t from, std::size_t step) {
    const std::string good = ReadFile(path);
    std::string bad = good;
    for (std::size_t at = from; at < bad.size(); at += step) bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    WriteFile(path, bad);
    return good;
  }

  const fs::path work_ = folder_.path() / "publisher";
};

TEST_F(ChunkUpdateTest, TheLargeFilesComeAsTheChunksTheirCopiesLackOrWhole) {
  const std::uint64_t chunked = ChunkedBytes();
  struct Case {
    const char* name;
    std::function<void()> prepare;  // on the game folder or the server, undone by `restore`
    std::function<void()> restore;
    bool byChunks;    // both packs built from chunks, neither member fetched whole
    double maxShare;  // of the chunked copies' bytes fetched
  };
  std::vector<std::string> saved;
  const Case cases[] = {
      {"a small change and an insertion", [] {}, [] {}, true, 0.25},
      {"a truncated local copy", [] { fs::resize_file("Data/changed.pak", kPackSize / 2); }, [] {},
       true, 0.75},
      {"a local copy with bytes the new one lacks, and one changed at its start",
       [&] {
         std::string local = ReadFile(work_ / "trees/1.0.2/Data/changed.pak");
         local.insert(kPackSize / 4, RandomBytes(7000, 4));
         local[0] = static_cast<char>(local[0] ^ 1);
         WriteFile("Data/changed.pak", local);
       },
       [] {}, true, 0.25},
      {"a local copy that is another file altogether",
       [] { WriteFile("Data/changed.pak", RandomBytes(kPackSize, 9)); }, [] {}, true, 1.0},
      {"a tampered chunked copy",
       [&] {
         for (const fs::path& copy : ChunkedCopies()) saved.push_back(Tamper(copy, 20000, 1000));
       },
       [&] {
         for (const fs::path& copy : ChunkedCopies())
           WriteFile(copy, saved.front()), saved.erase(saved.begin());
       },
       false, 2.0},
      {"a tampered header",
       [&] {
         for (const fs::path& copy : ChunkedCopies()) saved.push_back(Tamper(copy, 100, 1 << 30));
       },
       [&] {
         for (const fs::path& copy : ChunkedCopies())
           WriteFile(copy, saved.front()), saved.erase(saved.begin());
       },
       false, 1.0},
      {"a server that answers range requests with the whole file",
       [&] {
         for (const fs::path& copy : ChunkedCopies())
           server_.SetFault("/" + fs::relative(copy, server_.root()).generic_string(),
                            {.ignoreRange = true});
       },
       [&] { server_.ClearFaults(); }, false, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackToFirstVersion();
    c.prepare();
    server_.ClearRequests();
    Update();
    ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
    ExpectTheNewTree();
    const Fetched fetched = Requests();
    EXPECT_LE(static_cast<double>(fetched.chunkBytes), c.maxShare * static_cast<double>(chunked));
    if (c.byChunks) {
      EXPECT_GT(fetched.chunkBytes, 0u);
      EXPECT_FALSE(fetched.wholeArchive);
      EXPECT_LT(fetched.largestMember, 1000u);  // the text alone
    } else {
      EXPECT_TRUE(fetched.wholeArchive || fetched.largestMember > kPackSize);
    }
    c.restore();
  }
}

// Every request for chunks and for the members is cut short: the run fails with the chunks that
// arrived whole staged; the next run asks for neither the headers nor those chunks again.
TEST_F(ChunkUpdateTest, AnInterruptedChunkFetchGoesOnWhereItStopped) {
  BackToFirstVersion();
  WriteFile("Data/changed.pak", RandomBytes(kPackSize, 9));  // every chunk of it to fetch
  for (const fs::path& copy : ChunkedCopies()) {
    server_.SetFault("/" + fs::relative(copy, server_.root()).generic_string(),
                     {.skip = 1, .closeAfter = 150000});
  }
  server_.SetFault("/patch/1.0.2/GameData.zip", {.closeAfter = 100});
  server_.ClearRequests();
  Update();
  EXPECT_EQ(Outcome(), eThrowType::kFailed);
  EXPECT_EQ(ReadFile("patch.id"), "1.0.1");
  EXPECT_TRUE(fs::is_directory(kStagingFolderName));
  const std::uint64_t first = Requests().chunkBytes;

  server_.ClearFaults();
  server_.ClearRequests();
  Update();
  ASSERT_EQ(Outcome(), eThrowType::kDone) << platform::WideToUtf8(app_.failureCause());
  ExpectTheNewTree();
  const Fetched second = Requests();
  EXPECT_FALSE(second.headerAgain);
  EXPECT_GT(second.chunkBytes, 0u);
  EXPECT_LT(second.chunkBytes, ChunkedBytes() - 150000) << "first run asked for " << first;
  EXPECT_LT(second.largestMember, 1000u);
}

}  // namespace
