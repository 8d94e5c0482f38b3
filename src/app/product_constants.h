#pragma once
// Values built into the program. Files enciphered with one settings key and counter prefix can
// only be read by a build that carries the same pair, so they must never change between releases.

#include <string_view>

namespace product {

inline constexpr std::wstring_view kGameName = L"Korvantis";
inline constexpr std::wstring_view kPatcherName = L"Patcher";
inline constexpr std::wstring_view kPatcherVersion = L"1.2.3.50b";

inline constexpr std::wstring_view kWebSite = L"https://www.korvantis.example";

// Used when no check server is configured.
inline constexpr std::string_view kDefaultPatchHost = "patch.korvantis.example";

// AES-128 key of "patcherconfig.bin" and the fixed first half of its counter block.
inline constexpr std::string_view kSettingsKey = "Kv7pR2mQx9wLd4Tz";
inline constexpr std::string_view kSettingsCounterPrefix = "KORVCTR1";
static_assert(kSettingsKey.size() == 16);
static_assert(kSettingsCounterPrefix.size() == 8);

}  // namespace product
