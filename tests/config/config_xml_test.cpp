/*
 * Checks the stored settings files in a fresh working folder per test. CConfigXml reads Config.ini
 * when constructed, takes its defaults from the interface language code, and rewrites the whole
 * file on Save. The user-info functions read and write UserInfo.ini: the remember-me flag, the
 * player name and the download limit. ParseRate and ParseRateLimit turn limit text into bytes a
 * second. SelfUpdateAllowedByFile answers from the presence of a marker file.
 */
#include "config/config_xml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "config/user_info.h"
#include "support/temp_folder.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempWorkingFolder;
using testing_support::WriteFile;

// Without a file, "en" gives language 15 and nation 5, "id" gives 17 and 7, and the server is -1.
// Section and key names match in any case, and so does the file name. An unrecognised nation such
// as 6 reads as 5, while the language keeps its default.
TEST(ConfigXml, ReadsTheStoredChoiceWithLanguageDependentDefaults) {
  struct Case {
    const char* name;
    const char* fileName;
    const char* file;  // nullptr: no file
    const char* interfaceLanguage;
    int language, nation, server;
  } cases[] = {
      {"no file", "Config.ini", nullptr, "en", 15, 5, -1},
      {"no file, Indonesian", "Config.ini", nullptr, "id", 17, 7, -1},
      {"stored", "Config.ini", "[CONFIG]\r\nNATION=7\r\nLANGUAGE=17\r\nSERVER=1\r\n", "en", 17, 7,
       1},
      {"odd nation reads as 5", "Config.ini", "[config]\nnation=6\n", "id", 17, 5, -1},
      {"lower-case file name", "config.INI", "[CONFIG]\nSERVER=0\n", "en", 15, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so one case's file never reaches the next.
    TempWorkingFolder folder;
    if (c.file != nullptr) WriteFile(c.fileName, c.file);
    const CConfigXml config(c.interfaceLanguage);
    EXPECT_EQ(config.language, c.language);
    EXPECT_EQ(config.nation, c.nation);
    EXPECT_EQ(config.server, c.server);
  }
}

// Save writes only the CONFIG section, with NATION, LANGUAGE and SERVER in that order and CRLF
// endings, dropping the OTHER section. Reading it back with "en" yields the stored values rather
// than the English defaults.
TEST(ConfigXml, SaveWritesTheWholeFileAndReadsBackUnchanged) {
  TempWorkingFolder folder;
  WriteFile("Config.ini", "[CONFIG]\r\nSERVER=0\r\n[OTHER]\r\nX=1\r\n");
  CConfigXml config("id");
  config.server = 1;
  ASSERT_TRUE(config.Save());
  EXPECT_EQ(ReadFile("Config.ini"), "[CONFIG]\r\nNATION=7\r\nLANGUAGE=17\r\nSERVER=1\r\n");
  const CConfigXml reread("en");
  EXPECT_EQ(reread.language, 17);
  EXPECT_EQ(reread.nation, 7);
  EXPECT_EQ(reread.server, 1);
}

// A 300-character name is stored as its first 259 characters. With remember-me off, the name is
// written empty even when one is given.
TEST(UserInfo, RemembersTheNameOnlyWhenAsked) {
  TempWorkingFolder folder;
  EXPECT_EQ(ReadUserInfo().name, L"");
  EXPECT_FALSE(ReadUserInfo().rememberMe);

  ASSERT_TRUE(SaveRememberMe(true));
  ASSERT_TRUE(SaveUserName(std::wstring(300, L'n'), true));
  UserInfo info = ReadUserInfo();
  EXPECT_TRUE(info.rememberMe);
  EXPECT_EQ(info.name, std::wstring(259, L'n'));

  ASSERT_TRUE(SaveRememberMe(false));
  ASSERT_TRUE(SaveUserName(L"hero", false));
  info = ReadUserInfo();
  EXPECT_FALSE(info.rememberMe);
  EXPECT_EQ(info.name, L"");
  EXPECT_EQ(ReadFile("UserInfo.ini"), "[USER_INFO]\r\nREMEMBER_ME=0\r\nNAME=\r\n");
}

// Suffixes K, M and G in either case multiply by powers of 1024. 9007199254740992 is 2^53, and
// times 1024 it is 2^63, one past INT64_MAX, so it is refused. Empty text, a sign, a two-letter
// suffix, words and other suffixes are refused as well.
TEST(UserInfo, TheDownloadLimitIsReadAsPlayersWriteIt) {
  const struct {
    const char* text;
    std::optional<std::int64_t> rate;
  } cases[] = {
      {"0", 0},
      {"500000", 500000},
      {"512K", 512 * 1024},
      {"20m", 20 * 1024 * 1024},
      {"1G", 1024LL * 1024 * 1024},
      {"9223372036854775807", INT64_MAX},
      {"9007199254740992K", std::nullopt},  // beyond 63 bits
      {"", std::nullopt},
      {"-5", std::nullopt},
      {"20MB", std::nullopt},
      {"fast", std::nullopt},
      {"2T", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRate(c.text), c.rate);
  }
  // With no file the limit is 0 with no message. An unreadable value also leaves 0 and produces
  // the full message quoted below.
  TempWorkingFolder folder;
  EXPECT_EQ(ReadUserInfo().rateLimit, 0);
  EXPECT_EQ(ReadUserInfo().rateLimitError, "");
  WriteFile("UserInfo.ini", "[USER_INFO]\r\nLIMIT_RATE=2M\r\n");
  EXPECT_EQ(ReadUserInfo().rateLimit, 2 * 1024 * 1024);
  EXPECT_EQ(ReadUserInfo().rateLimitError, "");
  WriteFile("UserInfo.ini", "[USER_INFO]\r\nLIMIT_RATE=lots\r\n");
  EXPECT_EQ(ReadUserInfo().rateLimit, 0);
  EXPECT_EQ(ReadUserInfo().rateLimitError,
            "LIMIT_RATE in UserInfo.ini ignored, downloads are not limited: \"lots\" is no rate: a "
            "number of bytes a second, with K, M or G after it or not");
}

// A limit is 0 (none) or fast enough that a transfer held back by it never looks stalled.
TEST(UserInfo, ADownloadLimitBelowTheStallRulesIsRefusedByName) {
  const struct {
    const char* text;
    std::optional<std::int64_t> limit;
    const char* error;
  } cases[] = {
      {"0", 0, ""},
      {"4K", 4096, ""},
      {"4095", std::nullopt,
       "\"4095\" is below the slowest limit, 4K (4096 bytes a second); 0 for none"},
      {"-5", std::nullopt, "\"-5\" is no rate: "},
  };
  // Each accepted limit leaves the error empty, and each refused one leaves an error starting with
  // the expected text. 4095 is one below the 4096 minimum, and 0 stays allowed as "none".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(ParseRateLimit(c.text, error), c.limit);
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(error.empty(), std::string(c.error).empty());
  }
}

// The marker file's presence alone, even empty, turns self-update off.
TEST(UserInfo, TheNoUpdateFileTurnsSelfUpdateOff) {
  TempWorkingFolder folder;
  EXPECT_TRUE(SelfUpdateAllowedByFile());
  WriteFile("__noupdate_patcher__.ini", "");
  EXPECT_FALSE(SelfUpdateAllowedByFile());
}

}  // namespace
