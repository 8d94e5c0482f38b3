#pragma once
// The printf-style expansion of patterns that are data rather than code: status-line patterns
// ("%%s %s" built in two steps), FMT texts of the layout, message texts. File names from servers
// and archives end up inside such patterns, so the expansion must be safe whatever the pattern
// holds.

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using FormatArg = std::variant<std::wstring_view, long long, unsigned long long>;

// Expands `pattern` with `args` in order. Supported: "%%", and conversions s, S, d, i, u, x, X, c
// with the flags "-" and "0", a decimal width, a precision, and the length modifiers h, l, ll,
// I32, I64, w (accepted and ignored: arguments carry their own type). A conversion with no
// argument left expands to nothing; a string given to a number conversion (or the reverse) is
// shown as it is; anything unrecognised is copied literally. Never reads an argument it was not
// given, never fails.
std::wstring FormatPattern(std::wstring_view pattern, std::initializer_list<FormatArg> args);

// Doubles every "%" so that `text` shows as written when it becomes part of a pattern.
std::wstring EscapePercent(std::wstring_view text);

}  // namespace platform
