#pragma once
// The login exchange with the login server over one TCP connection: a 150-byte request and a
// 53-byte reply, integers little-endian, texts 8-bit and zero-terminated within their fields.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class LoginResult : int {
  kSuccess = 0,
  kSendFailed = 1,
  kReceiveFailed = 2,  // also: the server closed before the whole reply arrived
  kNoConnection = 3,
  kRefused = 4,         // any result code not listed below
  kReserved = 5,        // never produced
  kMaintenance = 6,     // server code -255
  kOffline = 7,         // server code -11
  kIllegal = 8,         // server codes 101, 102
  kMissingField = 9,    // server code 201
  kWrongPassword = 10,  // server codes 202, 203
  kBlocked = 11,        // server codes 204, 205
  kInternalError = 12,  // server codes 901, 902
};

inline constexpr size_t kLoginRequestSize = 150;
inline constexpr size_t kLoginReplySize = 53;
inline constexpr size_t kAccountField = 129;  // at most 128 characters and the terminator
inline constexpr size_t kPasswordField = 16;  // at most 15 characters and the terminator

struct LoginReply {
  std::int16_t resultCode = 0;
  std::string gameAccount;
  std::int32_t loginNumber = 0;
  std::string authentication;
};

// Each limit bounds a whole step: a server that sends its reply a byte at a time cannot hold the
// player past it.
struct LoginTimeouts {
  std::chrono::milliseconds connect{15'000};
  std::chrono::milliseconds reply{30'000};  // for sending the whole request, then the whole reply
};

// Texts longer than their field are cut so that the terminator still fits.
std::array<std::uint8_t, kLoginRequestSize> BuildLoginRequest(std::string_view account,
                                                              std::string_view password);

// Texts are read up to their terminator or the end of their field, never beyond.
LoginReply ParseLoginReply(std::span<const std::uint8_t, kLoginReplySize> bytes);

LoginResult LoginResultFromCode(std::int16_t code);

// The message shown for a failed login.
int LoginResultMessage(LoginResult result);

// The checks of the Start action before a login: a message number when the input is refused.
// Either text empty: 47. Either text 128 characters or longer, a password that does not fit its
// field (16 bytes or more), or an account name with anything but ASCII letters, digits, ".",
// "_" and "@": 46.
std::optional<int> CheckLoginInput(const std::wstring& account, const std::wstring& password);
