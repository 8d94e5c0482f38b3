// The rule for version-archive member names, fed the way the unpacker feeds it: the name's 8-bit
// text converted to the file system's UTF-8, with the entry's external attribute word (the
// input's first four bytes, little-endian). A name judged fit must stay inside the game folder
// once its path is normalised.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "patch/member_path.h"
#include "platform/text_codec.h"

namespace {

constexpr std::size_t kMaxNameBytes = 65535;  // a zip name's 16-bit length
const std::filesystem::path kGameFolder = "/games/korvantis";

bool InsideGameFolder(const std::filesystem::path& normal) {
  auto folder = kGameFolder.begin();
  auto part = normal.begin();
  for (; folder != kGameFolder.end(); ++folder, ++part) {
    if (part == normal.end() || *part != *folder) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size - 4 > kMaxNameBytes) return 0;
  const std::uint32_t attributes = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                   std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
  const std::string_view raw(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string name = platform::WideToUtf8(platform::AnsiToWide(raw));

  const MemberNameProblem problem = CheckMemberName(name, attributes);
  fuzzing::Require(DescribeMemberNameProblem(problem) != nullptr, "every problem has a text");
  (void)UnixExecuteBits(attributes);
  if (problem != MemberNameProblem::kNone) return 0;

  // Both separators count, as they do where the unpacker makes the path.
  std::string portable = name;
  for (char& c : portable) {
    if (c == '\\') c = '/';
  }
  const std::filesystem::path normal = (kGameFolder / portable).lexically_normal();
  fuzzing::Require(InsideGameFolder(normal), "a fit name stays inside the game folder");

  const std::string_view folder = MemberFolder(name);
  fuzzing::Require(name.starts_with(folder), "a member's folder is the start of its name");
  (void)IsResourceFolder(folder);
  (void)IsFolderMember(name);
  return 0;
}
