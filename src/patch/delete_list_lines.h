#pragma once
// The lines of the deletion list "delete.txt" as they are read before anything is deleted, for
// the clean-up that applies the list and for the check of the game files, which must not count a
// file the list removes as missing.

#include <functional>
#include <string>
#include <string_view>

// Calls `line` with every line of `listBytes` that is applied (8-bit text of the ANSI family
// converted to UTF-8; lines ended by a line feed, an optional carriage return before it). A
// line is skipped when it is longer than 511 bytes (a cut piece of it could name another file),
// or when, converted, it is empty, holds "..", ":" or "%", starts with a separator (an absolute
// path) or names the release's trust files.
void ForEachDeleteListLine(std::string_view listBytes,
                           const std::function<void(const std::string&)>& line);

// Whether the list removes the file at `path` (relative to the game folder, either separator,
// ASCII letters in any case): a line naming it, or a pattern line ("folder/p1|p2", "*" and "?")
// of its folder with a pattern its name matches.
bool DeleteListRemoves(std::string_view listBytes, std::string_view path);
