#pragma once
// The player's file ".\UserInfo.ini": the remembered account name and two switches.

#include <string>

struct UserInfo {
  std::wstring name;        // at most 259 characters
  bool rememberMe = false;  // REMEMBER_ME non-zero
};

UserInfo ReadUserInfo();

// Stores the account name (cut to 259 characters) when `remember` is on, else an empty name.
bool SaveUserName(const std::wstring& name, bool remember);

// Stores REMEMBER_ME as "1" or "0".
bool SaveRememberMe(bool remember);

// "__noupdate_patcher__.ini" present in the working directory turns the self-update off.
bool SelfUpdateAllowedByFile();
