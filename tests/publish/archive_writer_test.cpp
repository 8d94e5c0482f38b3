#include "publish/archive_writer.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using publish::ZipMember;

// Larger than the writer's read piece, so that a file member goes in several pieces.
std::string Patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 4099) & 0xFF);
  return bytes;
}

struct ReadMember {
  std::string name;
  unsigned long method;
  unsigned long dosDate;
  unsigned long extraLength;
  std::string data;  // empty for a method minizip cannot read
};

// Every member as minizip's reader sees it.
std::vector<ReadMember> ReadArchive(const fs::path& path) {
  std::vector<ReadMember> members;
  unzFile zip = unzOpen64(path.c_str());
  EXPECT_NE(zip, nullptr);
  if (zip == nullptr) return members;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256] = {};
    EXPECT_EQ(unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0),
              UNZ_OK);
    ReadMember member{name, info.compression_method, info.dosDate, info.size_file_extra, ""};
    if (info.compression_method == 0 || info.compression_method == Z_DEFLATED) {
      member.data.resize(info.uncompressed_size);
      EXPECT_EQ(unzOpenCurrentFile(zip), UNZ_OK);
      EXPECT_EQ(
          unzReadCurrentFile(zip, member.data.data(), static_cast<unsigned>(member.data.size())),
          static_cast<int>(member.data.size()));
      EXPECT_EQ(unzCloseCurrentFile(zip), UNZ_OK) << "CRC of " << name;
    }
    members.push_back(member);
  }
  unzClose(zip);
  return members;
}

TEST(ArchiveWriter, MembersKeepTheirOrderMethodAndFixedTime) {
  testing_support::TempWorkingFolder folder;
  const std::string big = Patterned(3'000'000);
  const std::vector<ZipMember> members = {
      {"z-first/deflated.txt", "deflated text deflated text", 8},
      {"a-stored.bin", "stored bytes", 0},
      {"odd.bin", "a method no reader knows", 12},
      {"big.bin", big, 8},
      {"late-odd.bin", "another", 99},
      {"empty.txt", "", 8},
  };
  publish::WriteZipArchive("a.zip", members);
  const std::vector<ReadMember> read = ReadArchive("a.zip");
  ASSERT_EQ(read.size(), members.size());
  constexpr unsigned long k1980January1 = (1UL << 5 | 1UL) << 16;
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(members[i].name);
    EXPECT_EQ(read[i].name, members[i].name);
    EXPECT_EQ(read[i].method, members[i].method);
    EXPECT_EQ(read[i].dosDate, k1980January1);
    EXPECT_EQ(read[i].extraLength, 0u);
    if (members[i].method == 0 || members[i].method == 8) {
      EXPECT_TRUE(testing_support::SameBytes(read[i].data, members[i].data));
    }
  }
  // The local headers say the same as the central directory: the stored method number of an
  // unknown method shows there too.
  const std::string bytes = testing_support::ReadFile("a.zip");
  const std::size_t odd = bytes.find("odd.bin");
  ASSERT_NE(odd, std::string::npos);
  EXPECT_EQ(bytes.substr(odd - 30 + 8, 2), std::string("\x0c\0", 2));
}

TEST(ArchiveWriter, FilesInPiecesGiveTheBytesOfTheSameMembersInMemory) {
  testing_support::TempWorkingFolder folder;
  const std::string big = Patterned(2'500'000);
  testing_support::WriteFile("big.bin", big);
  testing_support::WriteFile("small.txt", "small");
  {
    publish::ZipArchiveWriter writer(std::make_unique<publish::FileSink>("files.zip"));
    writer.AddFile("data/big.bin", "big.bin", 0);
    writer.AddFile("small.txt", "small.txt", 0);
    writer.Finish();
  }
  const std::string inMemory =
      publish::BuildZipArchive({{"data/big.bin", big}, {"small.txt", "small"}});
  EXPECT_TRUE(testing_support::SameBytes(testing_support::ReadFile("files.zip"), inMemory));
  EXPECT_EQ(publish::BuildZipArchive({{"data/big.bin", big}, {"small.txt", "small"}}), inMemory);
}

// Past 65534 members the count no longer fits the end record: readers find it in the zip64 end
// record, with or without a comment behind it.
TEST(ArchiveWriter, ArchivesOfMoreThan65534MembersCountThemAll) {
  testing_support::TempWorkingFolder folder;
  for (const std::size_t count : {std::size_t{65534}, std::size_t{65535}, std::size_t{70000}}) {
    SCOPED_TRACE(count);
    std::vector<ZipMember> members;
    for (std::size_t i = 0; i < count; ++i) members.push_back({"f/" + std::to_string(i), "", 0});
    members.back().data = "last";
    publish::WriteZipArchive("many.zip", members);
    {
      publish::ZipArchiveWriter writer(std::make_unique<publish::FileSink>("commented.zip"));
      for (const ZipMember& member : members) writer.Add(member);
      writer.Finish("a comment");
    }
    for (const char* archive : {"many.zip", "commented.zip"}) {
      unzFile zip = unzOpen64(archive);
      ASSERT_NE(zip, nullptr) << archive;
      unz_global_info64 global{};
      EXPECT_EQ(unzGetGlobalInfo64(zip, &global), UNZ_OK);
      EXPECT_EQ(global.number_entry, count) << archive;
      unzClose(zip);
      const std::vector<ReadMember> read = ReadArchive(archive);
      ASSERT_EQ(read.size(), count) << archive;
      EXPECT_EQ(read.back().name, "f/" + std::to_string(count - 1));
      EXPECT_EQ(read.back().data, "last");
    }
  }
}

TEST(ArchiveWriter, FailuresThrow) {
  testing_support::TempWorkingFolder folder;
  EXPECT_THROW(publish::WriteZipArchive("missing-folder/a.zip", {{"a", "b"}}),
               publish::ArchiveWriteError);
  publish::ZipArchiveWriter writer(std::make_unique<publish::FileSink>("a.zip"));
  EXPECT_THROW(writer.AddFile("gone", "no-such-file", 0), publish::ArchiveWriteError);
  EXPECT_THROW(writer.Finish(std::string(70'000, 'c')), publish::ArchiveWriteError);
}

}  // namespace
