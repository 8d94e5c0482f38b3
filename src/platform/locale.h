#pragma once
// The user's interface language and the run-time library locale.

#include <string>
#include <string_view>

namespace platform {

// The primary language code ("en", "id", ...) of the user's interface language, taken from the
// first non-empty of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, in lower case;
// empty for the "C" and "POSIX" locales or when none is set.
std::string InterfaceLanguageCode();

// Sets the run-time library locale for all categories. A name the library does not know leaves
// the locale as it was; returns whether the name was accepted.
bool SetRuntimeLocale(const std::string& name);

}  // namespace platform
