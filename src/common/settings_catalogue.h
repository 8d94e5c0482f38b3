#pragma once
// Names of every settings file of the working directory, with their sections and keys.

#include <string_view>

namespace settings {

// Main settings, plain or enciphered with the settings key.
inline constexpr std::wstring_view kMainFile = L"PatcherConfig.ini";
inline constexpr std::wstring_view kMainFileLower = L"patcherconfig.ini";
inline constexpr std::wstring_view kMainFileEnciphered = L"patcherconfig.bin";

inline constexpr std::wstring_view kVersionSection = L"CONFIG_VER";
inline constexpr std::wstring_view kMinimumMajor = L"MINIMUM_MAJOR";
inline constexpr std::wstring_view kMinimumMinor = L"MINIMUM_MINOR";
inline constexpr std::wstring_view kMinimumTiny = L"MINIMUM_TINY";

inline constexpr std::wstring_view kServerSection = L"SERVER_INFO";
inline constexpr std::wstring_view kCheckSection = L"CHECK_INFO";
inline constexpr std::wstring_view kAddressKey = L"ADDRESS";
inline constexpr std::wstring_view kPortKey = L"PORT";
inline constexpr std::wstring_view kSubAddressKey = L"SUB_ADDRESS";
inline constexpr std::wstring_view kNameKey = L"NAME";
inline constexpr std::wstring_view kAuthAddressKey = L"AUTH_IP";
inline constexpr std::wstring_view kAuthPortKey = L"AUTH_PORT";
inline constexpr std::wstring_view kGateAddressKey = L"GATE_IP";
inline constexpr std::wstring_view kBufferSizeKey = L"BUFFER_SIZE";
inline constexpr std::wstring_view kNumberedKeyFormat = L"%s_%d";  // ADDRESS_1, PORT_2, ...

inline constexpr std::wstring_view kDebugSection = L"DEBUG";
inline constexpr std::wstring_view kSelfUpdateKey = L"PatcherPatch";

inline constexpr int kDefaultPort = 80;
inline constexpr int kDefaultAuthPort = 3000;
inline constexpr int kDefaultBufferSize = 65536;

// The player's location, nation and language.
inline constexpr std::wstring_view kLocationFile = L"./Config.ini";
inline constexpr std::wstring_view kLocationSection = L"CONFIG";
inline constexpr std::wstring_view kLanguageKey = L"LANGUAGE";
inline constexpr std::wstring_view kNationKey = L"NATION";
inline constexpr std::wstring_view kServerKey = L"SERVER";

// The player's account name and switches.
inline constexpr std::wstring_view kUserFile = L".\\UserInfo.ini";
inline constexpr std::wstring_view kUserSection = L"USER_INFO";
inline constexpr std::wstring_view kUserName = L"NAME";
inline constexpr std::wstring_view kUserRememberMe = L"REMEMBER_ME";
inline constexpr std::wstring_view kUserLog = L"LOG";
// The player's download limit, in bytes a second ("K", "M" or "G" may follow: 1024, 1024 x 1024,
// ...); absent or 0: no limit.
inline constexpr std::wstring_view kUserRateLimit = L"LIMIT_RATE";
inline constexpr std::size_t kUserNameMaxLength = 259;

// Its presence turns the patcher's self-update off.
inline constexpr std::wstring_view kNoSelfUpdateFile = L"__noupdate_patcher__.ini";

// Inside the resource archive.
inline constexpr std::string_view kMessageFile = "lang_message.ini";
inline constexpr std::wstring_view kCommonSection = L"Common";
inline constexpr std::wstring_view kGameNameKey = L"GameName";
inline constexpr std::wstring_view kPatcherNameKey = L"PatcherName";

inline constexpr std::wstring_view kLogFile = L"PatcherLog.txt";
inline constexpr std::wstring_view kLogFileLower = L"patcherLog.txt";

inline constexpr std::wstring_view kGameDataArchive = L"GameData.zip";
inline constexpr std::wstring_view kGameDataArchiveLower = L"gamedata.zip";

}  // namespace settings
