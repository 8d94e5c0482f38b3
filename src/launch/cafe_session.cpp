// The PC-cafe session key: asked of the local service of the PC-cafe client, and reported with
// the machine's network identity to the login server on the login connection.

#include <cstdio>

#include "app/patch_process.h"
#include "launch/cafe_envelope.h"
#include "launch/cafe_request.h"
#include "launch/http_request.h"
#include "platform/network_adapters.h"
#include "platform/process_list.h"
#include "platform/tcp_connection.h"
#include "platform/text_codec.h"

namespace {

// The service's console trace, which is the only trace of the exchange.
void PrintLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

void CPatchProcess::ReportCafeSession(platform::TcpConnection& socket, const std::string& account) {
  if (!platform::IsProcessRunning(cafeService.processName)) return;
  ReadAdapterIdentity();
  RequestSessionKey();
  const auto packet = BuildCafeInfoRequest(account, ipText, macText, sessionKey);
  if (!socket.SendAll(packet, loginTimeouts.reply)) return;
  std::array<std::uint8_t, kCafeInfoReplySize> answer{};
  // The answer only acknowledges the report; whether it comes changes nothing.
  [[maybe_unused]] const bool answered = socket.ReceiveExactly(answer, loginTimeouts.reply);
}

void CPatchProcess::ReadAdapterIdentity() {
  if (const auto identity = platform::ReadLastAdapterIdentity()) {
    ipText = identity->ipText;
    macText = identity->macText;
  }
}

bool CPatchProcess::RequestSessionKey() {
  sessionKey.clear();
  const std::string body = "jsoncmd=" + EscapeFormValue(EncryptEnvelope(SessionKeyRequestText()));
  for (const std::uint16_t port : cafeService.ports) {
    const std::string url =
        "http://" + cafeService.host + ":" + std::to_string(port) + "/GetPCSessionKey.php";
    PrintLine("port=" + std::to_string(port));
    const auto answer = HttpRequest(url, body);
    if (!answer || answer->empty()) continue;
    const std::string text = DecryptEnvelope(UnescapeFormValue(*answer));
    PrintLine("received=" + text);
    const auto reply = ParseSessionKeyReply(text);
    if (!reply) continue;
    if (reply->returnCode && platform::EqualsIgnoreAsciiCase(*reply->returnCode, "S000")) {
      PrintLine("PCSessionKey=" + reply->sessionKey);
    }
    sessionKey = reply->sessionKey;
    return true;
  }
  PrintLine("No response!");
  return false;
}
