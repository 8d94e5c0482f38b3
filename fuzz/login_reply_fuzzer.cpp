// The login server's reply: exactly kLoginReplySize bytes arrive (a shorter reply is a failed
// receive and never parsed), ParseLoginReply reads them, and on success the game's command line
// is built from them. Texts must end inside their fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_support.h"
#include "launch/game_start.h"
#include "launch/login.h"

namespace {
constexpr std::size_t kGameAccountField = 31;
constexpr std::size_t kAuthenticationField = 11;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size != kLoginReplySize) return 0;
  const LoginReply reply =
      ParseLoginReply(std::span<const std::uint8_t, kLoginReplySize>(data, size));
  fuzzing::Require(reply.gameAccount.size() <= kGameAccountField &&
                       reply.authentication.size() <= kAuthenticationField,
                   "texts end inside their fields");
  fuzzing::Require(reply.gameAccount.find('\0') == std::string::npos &&
                       reply.authentication.find('\0') == std::string::npos,
                   "texts end at their terminator");
  const LoginResult result = LoginResultFromCode(reply.resultCode);
  (void)LoginResultMessage(result);
  if (result != LoginResult::kSuccess) return 0;
  const std::wstring parameters = GameParameters(reply, L"127.0.0.1", 1);
  fuzzing::Require(parameters.find(L'\0') == std::wstring::npos,
                   "the game's command line holds no zero character");
  return 0;
}
