#pragma once
// The eight interface languages. A language index names one; its short code selects the layout
// files, its section code the section of "lang_message.ini" and the run-time locale name.

#include <string_view>

inline constexpr int kDefaultLanguageIndex = 5;

// Index out of 0..7 gives "en" / "ENG".
std::string_view ShortCode(int languageIndex);
std::string_view SectionCode(int languageIndex);

// Case-insensitive; an unknown code gives 1 (English).
int LanguageIndexFromShortCode(std::string_view shortCode);

// A section code the message file may hold; any other is replaced by "ENG".
std::wstring_view KnownSectionOrEnglish(std::wstring_view sectionCode);
