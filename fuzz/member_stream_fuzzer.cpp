// ExtractMember on the body of a range request, as a hostile patch server may send it: one
// member's local header and data, read in pieces of the sizes the network gives. The first bytes
// choose the index entry the body is checked against (its sizes and method); the rest is the
// body. Whatever comes, the member's bytes handed on never exceed its signed size, and only a
// body that inflates to exactly the signed bytes counts as done.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "patch/member_stream.h"
#include "platform/digest.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  IndexedMember member;
  std::uint32_t signedSize = 0;
  std::memcpy(&signedSize, data, 4);
  member.size = signedSize % (1 << 20);
  std::uint32_t compressed = 0;
  std::memcpy(&compressed, data + 4, 4);
  member.method = (data[8] & 1) ? 8 : 0;
  member.name = "Data/a.bin";
  const std::string body(reinterpret_cast<const char*>(data) + 9, size - 9);
  member.compressedSize = compressed % (body.size() + 1);
  // The signed content: `size` bytes of 'x', as the seeds carry.
  const std::string content(member.size, 'x');
  member.sha256 = platform::DigestHex(platform::DigestKind::kSha256, content);

  std::size_t at = 0;
  std::size_t piece = 1;
  ArchiveByteStream stream(
      [&](std::span<char> out) -> std::ptrdiff_t {
        // Uneven pieces, as reads from a socket come.
        const std::size_t n = std::min({out.size(), body.size() - at, piece});
        piece = piece % 7 + 1;
        std::memcpy(out.data(), body.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      0);
  std::uint64_t handedOn = 0;
  std::string why;
  const MemberStreamResult result = ExtractMember(
      stream, member,
      [&](std::span<const char> bytes) {
        handedOn += bytes.size();
        fuzzing::Require(handedOn <= member.size, "never more than the signed size");
        return true;
      },
      why);
  if (result == MemberStreamResult::kDone) {
    fuzzing::Require(handedOn == member.size, "a done member has its signed size");
  } else {
    fuzzing::Require(!why.empty(), "a failed member says why");
  }
  return 0;
}
