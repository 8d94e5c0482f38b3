#include "launch/login_session.h"

#include <array>

#include "platform/tcp_connection.h"
#include "platform/text_codec.h"

LoginResult ExchangeLogin(const LoginServer& server, const std::wstring& account,
                          const std::wstring& password, LoginReply& reply,
                          const CafeReporter& reportCafe) {
  const std::string narrowAccount = platform::WideToUtf8(account);
  const std::string narrowPassword = platform::WideToUtf8(password);
  // What does not fit its field is refused rather than cut: a cut password is a wrong one.
  if (narrowAccount.size() >= kAccountField || narrowPassword.size() >= kPasswordField) {
    return LoginResult::kRefused;
  }
  auto socket = platform::TcpConnection::ConnectIpv4(platform::WideToUtf8(server.address),
                                                     server.port, server.timeouts.connect);
  if (!socket) return LoginResult::kNoConnection;

  const auto request = BuildLoginRequest(narrowAccount, narrowPassword);
  if (!socket->SendAll(request, server.timeouts.reply)) return LoginResult::kSendFailed;
  std::array<std::uint8_t, kLoginReplySize> bytes{};
  if (!socket->ReceiveExactly(bytes, server.timeouts.reply)) return LoginResult::kReceiveFailed;

  reply = ParseLoginReply(bytes);
  const LoginResult result = LoginResultFromCode(reply.resultCode);
  // The PC-cafe report travels on the same connection, before it closes.
  if (result == LoginResult::kSuccess && reportCafe) reportCafe(*socket, narrowAccount);
  return result;
}
