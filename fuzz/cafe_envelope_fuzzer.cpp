// The PC-cafe service's answer, taken apart as the session-key request takes it: URL escapes
// undone (UnescapeFormValue), the envelope opened (DecryptEnvelope) and the JSON document read
// (ParseSessionKeyReply). An envelope the program makes itself must open to its text again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "launch/cafe_envelope.h"
#include "launch/cafe_request.h"

namespace {
// The unescaped text is cut at this many bytes; longer answers only slow the search.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
constexpr std::size_t kMaxUnescapedBytes = 8192;
// Texts whose envelope, in base 64, stays below the unescaping limit.
constexpr std::size_t kMaxRoundTripBytes = 4096;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxAnswerBytes) return 0;
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  const std::string unescaped = UnescapeFormValue(answer);
  fuzzing::Require(unescaped.size() <= kMaxUnescapedBytes, "unescaping stops at its limit");
  const std::string text = DecryptEnvelope(unescaped);
  (void)ParseSessionKeyReply(text);

  // The other direction, with the answer as the text: what the program sends must survive the
  // trip, as long as the text holds no byte 0x03 (the envelope's filler).
  if (answer.size() <= kMaxRoundTripBytes && answer.find('\x03') == std::string_view::npos) {
    const std::string sent = EscapeFormValue(EncryptEnvelope(answer));
    fuzzing::Require(DecryptEnvelope(UnescapeFormValue(sent)) == answer,
                     "an envelope opens to the text that was put in");
  }
  return 0;
}
