/*
 * Encodes the login request, decodes the fixed-size reply, maps the server's result code to a
 * LoginResult and that to a message number, and checks the Start input. Fields sit at fixed
 * offsets. The request has its length in bytes 0 and 1, the account from byte 5 for 129 bytes and
 * the password after it for 16, ending at 150. The reply has its code at byte 5, the account at 7
 * for 31 bytes, the login number at 38 and the authentication at 42 for 11, ending at 53.
 */
#include "launch/login.h"

#include <algorithm>

#include "launch/packet_fields.h"
#include "platform/text_codec.h"

namespace {

bool IsAccountCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '@';
}

}  // namespace

std::array<std::uint8_t, kLoginRequestSize> BuildLoginRequest(std::string_view account,
                                                              std::string_view password) {
  std::array<std::uint8_t, kLoginRequestSize> request{};
  // The total size 150 fits in two little-endian bytes: low byte 150, high byte 0.
  request[0] = kLoginRequestSize & 0xFF;
  request[1] = kLoginRequestSize >> 8;
  request[2] = 9;  // protocol mark
  request[3] = 0;  // message kind: login
  request[4] = 0;
  PutFieldText(std::span(request).subspan(5, kAccountField), account);
  PutFieldText(std::span(request).subspan(5 + kAccountField, kPasswordField), password);
  return request;
}

LoginReply ParseLoginReply(std::span<const std::uint8_t, kLoginReplySize> bytes) {
  LoginReply reply;
  // The two bytes are joined little-endian and then taken as signed, so bytes 0x01 0xFF give
  // 0xFF01, that is -255, which maps to maintenance.
  reply.resultCode = static_cast<std::int16_t>(bytes[5] | (bytes[6] << 8));
  reply.gameAccount = GetFieldText(bytes.subspan(7, 31));
  reply.loginNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[38]) |
                                                (static_cast<std::uint32_t>(bytes[39]) << 8) |
                                                (static_cast<std::uint32_t>(bytes[40]) << 16) |
                                                (static_cast<std::uint32_t>(bytes[41]) << 24));
  reply.authentication = GetFieldText(bytes.subspan(42, 11));
  return reply;
}

LoginResult LoginResultFromCode(std::int16_t code) {
  switch (code) {
    case 0:
      return LoginResult::kSuccess;
    case -255:
      return LoginResult::kMaintenance;
    case -11:
      return LoginResult::kOffline;
    case 101:
    case 102:
      return LoginResult::kIllegal;
    case 201:
      return LoginResult::kMissingField;
    case 202:
    case 203:
      return LoginResult::kWrongPassword;
    case 204:
    case 205:
      return LoginResult::kBlocked;
    case 901:
    case 902:
      return LoginResult::kInternalError;
    default:
      return LoginResult::kRefused;
  }
}

// The results without a case of their own, success and kRefused, fall through to the generic
// message 46.
int LoginResultMessage(LoginResult result) {
  switch (result) {
    case LoginResult::kSendFailed:
      return 44;
    case LoginResult::kReceiveFailed:
      return 45;
    case LoginResult::kNoConnection:
      return 43;
    case LoginResult::kReserved:
      return 48;
    case LoginResult::kMaintenance:
    case LoginResult::kOffline:
      return 49;
    case LoginResult::kIllegal:
      return 57;
    case LoginResult::kMissingField:
      return 58;
    case LoginResult::kWrongPassword:
      return 59;
    case LoginResult::kBlocked:
      return 60;
    case LoginResult::kInternalError:
      return 61;
    case LoginResult::kSuccess:
    case LoginResult::kRefused:
      break;
  }
  return 46;
}

std::optional<int> CheckLoginInput(const std::wstring& account, const std::wstring& password) {
  if (account.empty() || password.empty()) return 47;
  // These lengths count wide characters; the password's limit in bytes is checked after conversion
  // on the next line.
  if (account.size() >= 128 || password.size() >= 128) return 46;
  // A password must fit its field with the terminator; a cut one could never be right.
  if (platform::WideToUtf8(password).size() >= kPasswordField) return 46;
  const std::string narrow = platform::WideToUtf8(account);
  // Every byte of a multi-byte character lies outside the allowed set, so a name with any
  // non-ASCII character is refused.
  if (narrow.empty() || !std::all_of(narrow.begin(), narrow.end(), IsAccountCharacter)) return 46;
  return std::nullopt;
}
