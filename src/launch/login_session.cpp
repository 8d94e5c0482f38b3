// The login exchange of the application object and the Remember-ID switch.

#include "app/patch_process.h"
#include "config/user_info.h"
#include "launch/login.h"
#include "platform/tcp_connection.h"
#include "platform/text_codec.h"

LoginResult CPatchProcess::Login(const std::wstring& account, const std::wstring& password,
                                 LoginReply& reply) {
  const std::string narrowAccount = platform::WideToUtf8(account);
  const std::string narrowPassword = platform::WideToUtf8(password);
  // What does not fit its field is refused rather than cut: a cut password is a wrong one.
  if (narrowAccount.size() >= kAccountField || narrowPassword.size() >= kPasswordField) {
    return LoginResult::kRefused;
  }
  auto socket = platform::TcpConnection::ConnectIpv4(platform::WideToUtf8(connection.authAddress),
                                                     connection.authPort, loginTimeouts.connect);
  if (!socket) return LoginResult::kNoConnection;

  const auto request = BuildLoginRequest(narrowAccount, narrowPassword);
  if (!socket->SendAll(request, loginTimeouts.reply)) return LoginResult::kSendFailed;
  std::array<std::uint8_t, kLoginReplySize> bytes{};
  if (!socket->ReceiveExactly(bytes, loginTimeouts.reply)) return LoginResult::kReceiveFailed;

  reply = ParseLoginReply(bytes);
  const LoginResult result = LoginResultFromCode(reply.resultCode);
  // The PC-cafe report travels on the same connection, before it closes.
  if (result == LoginResult::kSuccess) ReportCafeSession(*socket, narrowAccount);
  return result;
}

void CPatchProcess::ToggleRememberId() {
  const bool now = !rememberId.load();
  rememberId = now;
  SaveRememberMe(now);
}
