#include "platform/profile.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::TempWorkingFolder;
using testing_support::Utf16LeWithBom;
using testing_support::WriteFile;

TEST(Profile, ReadsWithThePlatformRules) {
  TempWorkingFolder folder;
  WriteFile("UserInfo.ini",
            "; comment\r\n[ User_Info ]\r\nname =  \"Player One\"  \r\nLOG=1 ; not a comment\r\n"
            "NAME=second\r\n[Other]\r\nname=other\r\n");
  EXPECT_EQ(GetProfileString(L".\\userinfo.INI", L"USER_INFO", L"NAME", L"x"), L"Player One");
  EXPECT_EQ(GetProfileString(L"UserInfo.ini", L"user_info", L"log", L""), L"1 ; not a comment");
  EXPECT_EQ(GetProfileString(L"UserInfo.ini", L"USER_INFO", L"missing", L"  dflt  "), L"dflt");
  EXPECT_EQ(GetProfileString(L"absent.ini", L"USER_INFO", L"NAME", L"d"), L"d");
}

TEST(Profile, ReadsIntegersLikeThePlatform) {
  TempWorkingFolder folder;
  WriteFile("c.ini",
            "[S]\nneg=-1\nhex=0x1F\nword=abc\nempty=\nlead=  12abc\nplus=+7\nbig=4294967297\n");
  struct Case {
    const wchar_t* key;
    int expected;
  } cases[] = {{L"neg", -1},  {L"hex", 31}, {L"word", 0}, {L"empty", 99},
               {L"lead", 12}, {L"plus", 7}, {L"big", 1},  {L"absent", 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.key)));
    EXPECT_EQ(GetProfileInt(L"c.ini", L"S", c.key, 99), c.expected);
  }
}

TEST(Profile, WriteCreatesFileSectionAndKey) {
  TempWorkingFolder folder;
  ASSERT_TRUE(WriteProfileString(L".\\UserInfo.ini", L"USER_INFO", L"REMEMBER_ME", L"1"));
  EXPECT_EQ(ReadFile("UserInfo.ini"), "[USER_INFO]\r\nREMEMBER_ME=1\r\n");
  ASSERT_TRUE(WriteProfileString(L".\\UserInfo.ini", L"USER_INFO", L"NAME", L"hero"));
  EXPECT_EQ(ReadFile("UserInfo.ini"), "[USER_INFO]\r\nREMEMBER_ME=1\r\nNAME=hero\r\n");
}

TEST(Profile, WriteKeepsEveryOtherLineAsItWas) {
  TempWorkingFolder folder;
  WriteFile("UserInfo.ini",
            "; keep me\n[user_info]\n  Name = old  \nLOG=1\n\n[Next]\nx = 1 ; spaced\n[LAST]\ny=2");
  ASSERT_TRUE(WriteProfileString(L"UserInfo.ini", L"USER_INFO", L"NAME", L"new"));
  ASSERT_TRUE(WriteProfileString(L"UserInfo.ini", L"user_info", L"REMEMBER_ME", L"0"));
  ASSERT_TRUE(WriteProfileString(L"UserInfo.ini", L"last", L"z", L"3"));
  EXPECT_EQ(ReadFile("UserInfo.ini"),
            "; keep me\n[user_info]\nName=new\nLOG=1\nREMEMBER_ME=0\r\n\n[Next]\nx = 1 ; spaced\n"
            "[LAST]\ny=2\r\nz=3\r\n");
}

TEST(Profile, Utf16FilesStayUtf16AndNonAsciiSurvives) {
  TempWorkingFolder folder;
  WriteFile("u.ini", Utf16LeWithBom("[S]\r\nA=1\r\n"));
  ASSERT_TRUE(WriteProfileString(L"u.ini", L"S", L"NAME", L"J\u00FCrgen"));
  EXPECT_EQ(ReadFile("u.ini").substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(GetProfileString(L"u.ini", L"S", L"NAME", L""), L"J\u00FCrgen");
  EXPECT_EQ(GetProfileString(L"u.ini", L"S", L"A", L""), L"1");

  ASSERT_TRUE(WriteProfileString(L"a.ini", L"S", L"NAME", L"J\u00FCrgen"));
  EXPECT_EQ(ReadFile("a.ini"), "[S]\r\nNAME=J\xC3\xBCrgen\r\n");
}

}  // namespace
}  // namespace platform
