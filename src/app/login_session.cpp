// The application object's login, its PC-cafe report and the Remember-ID switch (the exchanges
// themselves are launch/'s).

#include "launch/login_session.h"

#include "app/patch_process.h"
#include "config/user_info.h"
#include "launch/cafe_session.h"
#include "platform/network_adapters.h"
#include "platform/process_list.h"

LoginResult CPatchProcess::Login(const std::wstring& account, const std::wstring& password,
                                 LoginReply& reply) {
  // The server is built from the current connection settings on every call, so a reload of those
  // settings takes effect at the next login.
  const LoginServer server{connection.authAddress, connection.authPort, loginTimeouts};
  // The callback runs inside the exchange on the open login socket, so the PC-cafe report travels
  // over that same connection.
  return ExchangeLogin(server, account, password, reply,
                       [this](platform::TcpConnection& socket, const std::string& name) {
                         ReportCafeSession(socket, name);
                       });
}

void CPatchProcess::ToggleRememberId() {
  // The new value is both kept in memory and handed to SaveRememberMe.
  const bool now = !rememberId.load();
  rememberId = now;
  SaveRememberMe(now);
}

void CPatchProcess::ReportCafeSession(platform::TcpConnection& socket, const std::string& account) {
  // Without the cafe client's process, nothing is sent at all.
  if (!platform::IsProcessRunning(cafeService.processName)) return;
  // If there is no adapter, the previous ipText and macText are kept. A failed key request leaves
  // sessionKey empty, and the report is sent either way.
  ReadAdapterIdentity();
  RequestSessionKey();
  SendCafeReport(socket, {account, ipText, macText, sessionKey}, loginTimeouts.reply);
}

void CPatchProcess::ReadAdapterIdentity() {
  if (const auto identity = platform::ReadLastAdapterIdentity()) {
    ipText = identity->ipText;
    macText = identity->macText;
  }
}

bool CPatchProcess::RequestSessionKey() {
  // Cleared first, so a failed request never reports the key from an earlier attempt.
  sessionKey.clear();
  const auto key = RequestCafeSessionKey(cafeService);
  if (key) sessionKey = *key;
  return key.has_value();
}
