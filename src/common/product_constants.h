#pragma once
// Values built into the program. Files enciphered with one settings key and counter prefix can
// only be read by a build that carries the same pair, so they must never change between releases.

#include <string_view>

namespace product {

inline constexpr std::wstring_view kGameName = L"Korvantis";
inline constexpr std::wstring_view kPatcherName = L"Patcher";
inline constexpr std::wstring_view kPatcherVersion = L"1.2.3.50b";

inline constexpr std::wstring_view kWebSite = L"https://www.korvantis.example";

// The page opened when the installed game is too old to be patched.
inline constexpr std::string_view kFullClientPage = "https://www.korvantis.example/download";

// The program beside the patcher that replaces the patcher's executable once it has ended.
inline constexpr std::string_view kReplacementHelper = "patcherpatch";

// The game's gate of the test realm on the publisher's private network: logins there start the
// test build of the game, "korvantis_tr.exe".
inline constexpr std::wstring_view kTestRealmGate = L"10.20.30.40";

// Used when no check server is configured.
inline constexpr std::string_view kDefaultPatchHost = "patch.korvantis.example";

// AES-128 key of "patcherconfig.bin" and the fixed first half of its counter block.
inline constexpr std::string_view kSettingsKey = "Kv7pR2mQx9wLd4Tz";
inline constexpr std::string_view kSettingsCounterPrefix = "KORVCTR1";
static_assert(kSettingsKey.size() == 16);
static_assert(kSettingsCounterPrefix.size() == 8);

// Key and initial chain value of CRijndael, the cipher of the PC-cafe session-key exchange. The
// local PC-cafe service enciphers and deciphers with the same pair, so they change only together
// with it.
inline constexpr std::string_view kRijndaelKey = "Vq8Tz3Lm6Xr1Kd9Pw4Hc7Ns2Jb5Fg0Ya";
inline constexpr std::string_view kRijndaelChain = "Rk4Wn9Qe2Ty7Ub5M";
static_assert(kRijndaelKey.size() == 32);
static_assert(kRijndaelChain.size() == 16);

}  // namespace product
