/*
 * Maps a language index to its short and section codes, and a short code back to an index. An
 * index out of range, or an unknown short code, falls back to entry 1, English.
 */
#include "common/messages/languages.h"

#include <algorithm>
#include <array>

#include "platform/text_codec.h"

namespace {

struct Language {
  std::string_view shortCode;
  std::string_view sectionCode;
};

// The order fixes the indexes, so index 5, the default, is "sea". Both "en" and "my" read section
// "ENG".
constexpr std::array<Language, 8> kLanguages = {{
    {"de", "DEU"},
    {"en", "ENG"},
    {"fr", "FRA"},
    {"pl", "POL"},
    {"tr", "TRK"},
    {"sea", "SEA"},
    {"my", "ENG"},
    {"id", "IND"},
}};

constexpr int kEnglish = 1;

// Holds more codes than kLanguages: these are sections a message file may hold even though no
// language index selects them.
constexpr std::array<std::wstring_view, 13> kKnownSections = {
    L"ENG", L"KOR", L"CHT", L"CHS", L"DEU", L"FRA", L"RUS",
    L"BRA", L"JPN", L"TRK", L"POL", L"SEA", L"IND"};

const Language& LanguageAt(int index) {
  return index >= 0 && index < static_cast<int>(kLanguages.size()) ? kLanguages[index]
                                                                   : kLanguages[kEnglish];
}

}  // namespace

std::string_view ShortCode(int languageIndex) {
  return LanguageAt(languageIndex).shortCode;
}

std::string_view SectionCode(int languageIndex) {
  return LanguageAt(languageIndex).sectionCode;
}

int LanguageIndexFromShortCode(std::string_view shortCode) {
  for (size_t i = 0; i < kLanguages.size(); ++i) {
    // The first match wins, so no two entries may share a short code.
    if (platform::EqualsIgnoreAsciiCase(kLanguages[i].shortCode, shortCode)) {
      return static_cast<int>(i);
    }
  }
  return kEnglish;
}

std::wstring_view KnownSectionOrEnglish(std::wstring_view sectionCode) {
  const bool known = std::ranges::find(kKnownSections, sectionCode) != kKnownSections.end();
  // Entry 0 is "ENG", the fallback.
  return known ? sectionCode : kKnownSections[0];
}
