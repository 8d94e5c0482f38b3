#pragma once
// The deletion list "delete.txt" that the check server publishes: files and empty folders of the
// game folder to remove before the game starts, one path or pattern per line.

#include <filesystem>
#include <string_view>

// Applies every line of `listBytes` (8-bit text of the ANSI family, lines ended by a line feed,
// an optional carriage return before it) in `gameFolder`. A line
// - is skipped when it is longer than 511 bytes (a cut piece of it could name another file), or
//   when, converted to the file system's text (a leading byte-order mark drops out), it is
//   empty, holds "..", ":" or "%", or starts with a separator (an absolute path);
// - with "*" or "?" holds a folder, a separator and one or more patterns separated by "|"
//   (without a separator: patterns for the game folder itself). The entries matching each
//   pattern in turn are collected, stopping at the first pattern that matches nothing; then the
//   collected files are deleted and collected folders stay;
// - otherwise names a file to delete, or a folder to remove when it is empty.
// "/" and "\" both separate folders, and names match without regard to ASCII case. Nothing
// outside `gameFolder` is touched, not even through a symbolic link: every entry is removed
// relative to a folder opened beneath it. Deletions that fail are
// skipped. The process's current directory is never changed.
void ApplyDeleteList(std::string_view listBytes, const std::filesystem::path& gameFolder);
