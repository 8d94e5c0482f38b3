/*
 * Talks to the PC-cafe service over HTTP and reports its session key over the login connection.
 * RequestCafeSessionKey builds one enciphered, escaped request body and posts it to each
 * configured port until a reply decodes. SendCafeReport packs the report with BuildCafeInfoRequest
 * and sends it.
 */
#include "launch/cafe_session.h"

#include <array>
#include <cstdio>

#include "launch/cafe_envelope.h"
#include "launch/cafe_request.h"
#include "launch/http_request.h"
#include "platform/tcp_connection.h"
#include "platform/text_codec.h"

namespace {

// The service's console trace, which is the only trace of the exchange.
void PrintLine(const std::string& line) {
  // Flushed at once, so each trace line is written out before the next step starts.
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

void SendCafeReport(platform::TcpConnection& socket, const CafeReport& report,
                    std::chrono::milliseconds limit) {
  const auto packet =
      BuildCafeInfoRequest(report.account, report.ipText, report.macText, report.sessionKey);
  // A failed send skips the wait for the acknowledgement.
  if (!socket.SendAll(packet, limit)) return;
  std::array<std::uint8_t, kCafeInfoReplySize> answer{};
  // The answer only acknowledges the report; whether it comes changes nothing.
  [[maybe_unused]] const bool answered = socket.ReceiveExactly(answer, limit);
}

std::optional<std::string> RequestCafeSessionKey(const CafeServiceSettings& cafeService) {
  // The body is built once and posted unchanged to every port.
  const std::string body = "jsoncmd=" + EscapeFormValue(EncryptEnvelope(SessionKeyRequestText()));
  for (const std::uint16_t port : cafeService.ports) {
    const std::string url =
        "http://" + cafeService.host + ":" + std::to_string(port) + "/GetPCSessionKey.php";
    PrintLine("port=" + std::to_string(port));
    const auto answer = HttpRequest(url, body);
    // No answer or an empty one moves on to the next port. An answer that does not decipher gives
    // "", which fails the JSON check below.
    if (!answer || answer->empty()) continue;
    const std::string text = DecryptEnvelope(UnescapeFormValue(*answer));
    PrintLine("received=" + text);
    const auto reply = ParseSessionKeyReply(text);
    if (!reply) continue;
    if (reply->returnCode && platform::EqualsIgnoreAsciiCase(*reply->returnCode, "S000")) {
      PrintLine("PCSessionKey=" + reply->sessionKey);
    }
    // Any reply that parses as a JSON object ends the search, even when its return code is not
    // "S000" or its key is empty. Only the printed trace depends on the code, which is compared
    // ignoring ASCII case.
    return reply->sessionKey;
  }
  PrintLine("No response!");
  return std::nullopt;
}
