#pragma once
// Conversions between the byte encodings found in settings files, archives and the OS, and the
// program's wide strings (UTF-32 on this platform).

#include <span>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 → wide. Invalid sequences become U+FFFD; never fails.
std::wstring Utf8ToWide(std::string_view utf8);

// Wide → UTF-8. Code points that cannot be encoded (surrogates, > U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 → wide. The five bytes the code page leaves unassigned map to the control
// character of the same value, as the target platform's conversion does.
std::wstring Windows1252ToWide(std::string_view bytes);

// Text of the "ANSI code page" family (8-bit settings, identity files, delete lists): read as
// UTF-8 when it is valid UTF-8 (a leading UTF-8 byte-order mark is dropped), otherwise as
// Windows-1252. Never fails.
std::wstring AnsiToWide(std::string_view bytes);

// UTF-16 little-endian code units (no byte-order mark) → wide, joining surrogate pairs.
// A lone surrogate becomes U+FFFD. An odd trailing byte is ignored.
std::wstring Utf16LeToWide(std::span<const unsigned char> bytes);

// Wide → UTF-16 little-endian bytes, without byte-order mark.
std::string WideToUtf16Le(std::wstring_view wide);

// ASCII-only case folding, the comparison the target platform uses for file, section and key
// names in the places this program relies on.
wchar_t AsciiLower(wchar_t c);
bool EqualsIgnoreAsciiCase(std::wstring_view a, std::wstring_view b);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace platform
