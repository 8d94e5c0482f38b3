#pragma once
// The record one layout file fills: everything a skinned window is built from. Coordinates are
// pixels relative to the window's client area, positions (X, Y, PX, PY) from -16384 to 16384
// and sizes (W, H) from 0 to 16384 (layout::kMaxCoordinate); colours are platform colour values
// 0x00BBGGRR.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/image/ch_bitmap.h"
#include "ui/skin_font.h"

// MSG and VERSION: a line of text the program fills.
struct TextLineInfo {
  int x = 0, y = 0, w = 0, h = 0;
  int fontId = 0;
  std::uint32_t textColor = 0;
};

// REMEMBERID: the caption beside the remember-account check box.
struct RememberIdInfo {
  int x = 0, y = 0;
  std::uint32_t textColor = 0;
};

// PROGRASS1 and PROGRASS2: the bar image drawn at PX, PY and the rectangle of its percentage.
struct ProgressInfo {
  std::wstring img;
  int px = 0, py = 0;
  int x = 0, y = 0, w = 0, h = 0;
  std::uint32_t textColor = 0;
  int fontId = 0;
};

struct BrowserInfo {
  int x = 0, y = 0, w = 0, h = 0;
  std::wstring link;
};

// LNIMAGE: one entry of the language drop-down.
struct LanguageImageInfo {
  int icon = 0;                     // index in the option button's flag strip
  std::unique_ptr<CHBitmap> image;  // null when IMG did not load
  int language = 1;                 // language number that the entry selects
};

struct ButtonInfo {
  int id = 0;
  int type = 0;
  int x = 0, y = 0;
  int px = 0, py = 0;  // offset of the caption rectangle and of the icon
  std::wstring img;
  int stateCount = 3;  // frames in the image strip, at least 1
  std::wstring icons;
  int iconCount = 0;  // not negative
  std::wstring link;
  bool popupLink = false;
  std::wstring text;
  int fontId = 0;
  std::uint32_t textColor = 0xFFFFFF;
  std::uint32_t overTextColor = 0xFFFFFF;
  std::uint32_t clickTextColor = 0xFFFFFF;
  int align = 2;  // 0 left, 1 right, 2 centre
};

// Button roles by TYPE; values from 12 on (other than 13 and 14) are link buttons too.
namespace button_type {
inline constexpr int kLink = 0;
inline constexpr int kStart = 1;
inline constexpr int kClose = 2;
inline constexpr int kRecovery = 3;
inline constexpr int kNotCreated = 4;
inline constexpr int kRememberCheck = 5;
inline constexpr int kOption = 6;
inline constexpr int kMinimise = 7;
inline constexpr int kRememberCaption = 8;
inline constexpr int kMenuLink = 9;
inline constexpr int kLocation = 10;
inline constexpr int kPreviousPage = 11;
inline constexpr int kNextPage = 12;
inline constexpr int kCheckBox = 13;
inline constexpr int kRadio = 14;
}  // namespace button_type

struct EditInfo {
  int id = 0;
  int type = 0;  // 0 account, 1 password
  int x = 0, y = 0, w = 0, h = 0;
  std::uint32_t bgColor = 0;
  std::uint32_t textColor = 0xFFFFFF;
  std::wstring img;
  int limitLen = 0;  // 0 to 259
  int fontId = 0;
};

struct StaticInfo {
  int x = 0, y = 0, w = 0, h = 0;
  std::wstring text;
  std::uint32_t textColor = 0xFFFFFF;
  int fontId = 0;
  std::string id;    // names the static so that the program can fill it ("lefttime")
  std::wstring fmt;  // printf-style pattern used when the program fills it
  int align = 0;     // read by the window that draws it
  int multiline = 0;
};

struct PgEnvInfo {
  std::wstring mainBgImage;
  std::wstring subBgImage;
  TextLineInfo msg;
  TextLineInfo version;
  RememberIdInfo rememberIdLabel;
  ProgressInfo progress1;
  ProgressInfo progress2;
  std::vector<BrowserInfo> browsers;
  std::vector<LanguageImageInfo> lnImages;
  std::vector<StaticInfo> statics;
  std::map<int, ButtonInfo> buttons;
  std::map<int, EditInfo> edits;
  std::vector<std::wstring> fontFiles;
  std::map<int, FontInfo> fonts;
};
