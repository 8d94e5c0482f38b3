// The resource archive's own zip reader, given the archive the way the start-up gives the linked-in
// or attached one: CFileSystem::Init parses it (end-of-central-directory search, the comment's
// settings, central and local headers), then every member is read as the skin reads it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ui/file_system.h"
#include "ui/zip/zpp_archive.h"
#include "ui/zip/zpp_error.h"

namespace {

// Members small enough are also loaded whole, the way layouts and images are.
constexpr std::uint64_t kLoadWholeBytes = 1024 * 1024;

const fuzzing::ScratchFolder& Scratch() {
  static const fuzzing::ScratchFolder folder;
  return folder;
}

// The names of the archive's members, from a second reading of the same bytes.
std::vector<std::string> MemberNames(std::span<const char> bytes) {
  std::vector<std::string> names;
  try {
    const zppArchive archive("names.zip", std::string(bytes.begin(), bytes.end()));
    for (const auto& [name, entry] : archive.entries()) names.push_back(name);
  } catch (const zppError&) {
  }
  return names;
}

void ReadMember(const CFileSystem& files, const std::string& name) {
  std::uint64_t length = 0;
  const auto stream = files.Open(name, length);
  if (!stream) return;
  std::array<char, 65536> chunk;
  std::uint64_t read = 0;
  while (read < CFileSystem::kMaxMemberBytes &&
         stream->read(chunk.data(), chunk.size()).gcount() > 0) {
    read += static_cast<std::uint64_t>(stream->gcount());
  }
  fuzzing::Require(read <= length || length >= CFileSystem::kMaxMemberBytes,
                   "a member gives no more bytes than its recorded size");
  if (length <= kLoadWholeBytes) {
    std::vector<char> buffer;
    if (files.LoadFile(name, buffer)) {
      fuzzing::Require(buffer.size() == length, "a loaded member has its recorded size");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > CFileSystem::kMaxAttachedBytes) return 0;
  const std::span<const char> bytes(reinterpret_cast<const char*>(data), size);
  (void)zppFindEndOfCentralDirectory(bytes);
  CFileSystem files;
  // No executable to fall back on: only the given archive counts.
  if (!files.Init(Scratch().path() / "no-executable", bytes) || !files.packMode()) return 0;
  for (const std::string& name : MemberNames(bytes)) ReadMember(files, name);
  return 0;
}
