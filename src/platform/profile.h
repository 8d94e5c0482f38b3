#pragma once
// Private-profile files: the small INI files (Config.ini, UserInfo.ini) that the program reads
// and writes key by key, with the target platform's semantics:
// - section and key names compare without regard to ASCII case; the first match wins;
// - values are trimmed of white space, and one pair of enclosing double quotes is removed;
// - lines starting with ";" are comments;
// - a write creates the file, the section or the key as needed, keeps every other line exactly
//   as it was, and replaces the file atomically;
// - 8-bit files are read as UTF-8 when valid, else Windows-1252, and written back as UTF-8;
//   UTF-16LE files (with the byte-order mark) stay UTF-16LE.
// Paths are resolved with platform::ResolvePath.

#include <string>
#include <string_view>

namespace platform {

// The value of `key` in `section`, or `fallback` when the file, section or key is missing.
std::wstring GetProfileString(std::wstring_view file, std::wstring_view section,
                              std::wstring_view key, std::wstring_view fallback);

// The value read as an integer: leading blanks, an optional sign, an optional "0x", "0o" or "0b"
// base prefix, digits up to the first other character (none: 0). `fallback` when the file,
// section or key is missing or the value is empty.
int GetProfileInt(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                  int fallback);

// Sets `key` in `section` to `value`. Returns false when the file could not be written.
bool WriteProfileString(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value);

}  // namespace platform
