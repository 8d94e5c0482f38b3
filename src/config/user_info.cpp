/*
 * Reads and writes the player's user file through the profile helpers, and parses the download
 * limit written there, with a reason whenever an unusable limit is ignored.
 */
#include "config/user_info.h"

#include <charconv>
#include <cstdint>

#include "common/settings_catalogue.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text_codec.h"

using settings::kUserFile;
using settings::kUserSection;

UserInfo ReadUserInfo() {
  UserInfo info;
  info.name = platform::GetProfileString(kUserFile, kUserSection, settings::kUserName, L"");
  if (info.name.size() > settings::kUserNameMaxLength)
    info.name.resize(settings::kUserNameMaxLength);
  info.rememberMe =
      platform::GetProfileInt(kUserFile, kUserSection, settings::kUserRememberMe, 0) != 0;
  const std::wstring rate =
      platform::GetProfileString(kUserFile, kUserSection, settings::kUserRateLimit, L"");
  std::string error;
  // An absent or empty LIMIT_RATE is not parsed and leaves no error; an unusable one gives 0 and
  // an error text.
  if (!rate.empty()) info.rateLimit = ParseRateLimit(platform::WideToUtf8(rate), error).value_or(0);
  if (!error.empty()) {
    info.rateLimitError = "LIMIT_RATE in UserInfo.ini ignored, downloads are not limited: " + error;
  }
  return info;
}

std::optional<std::int64_t> ParseRateLimit(std::string_view text, std::string& error) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  const auto rate = ParseRate(text);
  if (!rate) {
    error = quoted + " is no rate: a number of bytes a second, with K, M or G after it or not";
  } else if (*rate != 0 && *rate < kSlowestRateLimit) {
    error = quoted + " is below the slowest limit, 4K (" + std::to_string(kSlowestRateLimit) +
            " bytes a second); 0 for none";
  } else {
    return rate;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ParseRate(std::string_view text) {
  std::int64_t value = 0;
  // from_chars takes no leading space or plus, so " 4K" or "+4K" is no rate; a leading minus
  // parses and is then refused by the check for negatives.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || value < 0) return std::nullopt;
  const std::string_view unit = text.substr(static_cast<size_t>(end - text.data()));
  int shift = 0;
  if (unit.size() == 1) {
    const std::string_view units = "KMG";
    // Clearing bit 0x20 folds ASCII lower case to upper, so "k" matches K; the position found
    // gives shifts of 10, 20 or 30.
    const size_t at = units.find(static_cast<char>(unit[0] & ~0x20));
    if (at == std::string_view::npos) return std::nullopt;
    shift = 10 * static_cast<int>(at + 1);
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // Checked before shifting: 8G is 8 << 30, while any value above INT64_MAX >> 30 would overflow
  // and is refused.
  if (value > (INT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

bool SaveUserName(const std::wstring& name, bool remember) {
  // With remember off, an empty name is written in place of the old one.
  const std::wstring stored = remember ? name.substr(0, settings::kUserNameMaxLength) : L"";
  return platform::WriteProfileString(kUserFile, kUserSection, settings::kUserName, stored);
}

bool SaveRememberMe(bool remember) {
  return platform::WriteProfileString(kUserFile, kUserSection, settings::kUserRememberMe,
                                      remember ? L"1" : L"0");
}

bool SelfUpdateAllowedByFile() {
  return !platform::FileExists(settings::kNoSelfUpdateFile);
}
