#include "config/user_info.h"

#include "common/settings_catalogue.h"
#include "platform/files.h"
#include "platform/profile.h"

using settings::kUserFile;
using settings::kUserSection;

UserInfo ReadUserInfo() {
  UserInfo info;
  info.name = platform::GetProfileString(kUserFile, kUserSection, settings::kUserName, L"");
  if (info.name.size() > settings::kUserNameMaxLength)
    info.name.resize(settings::kUserNameMaxLength);
  info.rememberMe =
      platform::GetProfileInt(kUserFile, kUserSection, settings::kUserRememberMe, 0) != 0;
  return info;
}

bool SaveUserName(const std::wstring& name, bool remember) {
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
