#pragma once
// The player's file ".\UserInfo.ini": the remembered account name and two switches.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct UserInfo {
  std::wstring name;           // at most 259 characters
  bool rememberMe = false;     // REMEMBER_ME non-zero
  std::int64_t rateLimit = 0;  // LIMIT_RATE in bytes a second; 0 none (also when unreadable)
  std::string rateLimitError;  // why LIMIT_RATE was ignored; empty when it was not
};

// The slowest download limit. To keep a limit curl holds back whole reads of up to 16 KiB; below
// this a transfer that only waits would trip the stall rules (no byte for 30 s, less than 1 KiB
// a second for a minute).
inline constexpr std::int64_t kSlowestRateLimit = 4 * 1024;

// A download rate as players write it: a decimal number of bytes a second, optionally followed by
// "K", "M" or "G" (either case; powers of 1024). Nothing when the text is no such rate or does
// not fit in 63 bits.
std::optional<std::int64_t> ParseRate(std::string_view text);

// A download limit: a rate of 0 (none) or at least kSlowestRateLimit. Nothing otherwise, with
// the reason, naming the text, in `error`.
std::optional<std::int64_t> ParseRateLimit(std::string_view text, std::string& error);

UserInfo ReadUserInfo();

// Stores the account name (cut to 259 characters) when `remember` is on, else an empty name.
bool SaveUserName(const std::wstring& name, bool remember);

// Stores REMEMBER_ME as "1" or "0".
bool SaveRememberMe(bool remember);

// "__noupdate_patcher__.ini" present in the working directory turns the self-update off.
bool SelfUpdateAllowedByFile();
