/*
 * Turns a zip comment into a map of settings. zppParseComment checks for the "%ZPP%" start, cuts
 * the text into lines with SplitLines and skips blank and remark lines. It passes every other line
 * to ParseSetting, which moves one shared position through the line with SkipBlanks and Word. The
 * first non-empty error string ends the loop, and the values read before it stay in the result.
 */
#include "ui/zip/zpp_comment.h"

#include <vector>

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A CR LF pair ends one line, not two, so "a\r\nb" gives "a" and "b". A lone CR or LF also ends a
// line. An empty line between two breaks becomes an empty view, and a text without a final break
// still yields its last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

void SkipBlanks(std::string_view line, std::size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
}

// Stops at a blank or at '=', so "key=value" gives "key" and leaves `at` on the '='. A line that
// begins with '=' gives an empty key, which is stored as it is.
std::string_view Word(std::string_view line, std::size_t& at) {
  const std::size_t start = at;
  while (at < line.size() && !IsBlank(line[at]) && line[at] != '=') ++at;
  return line.substr(start, at - start);
}

// Reads one `key = value` line into `out`; returns the syntax error, or "" when it is fine.
std::string ParseSetting(std::string_view line, std::size_t at,
                         std::map<std::string, std::string>& out) {
  const std::string_view key = Word(line, at);
  SkipBlanks(line, at);
  if (at == line.size()) return "syntax error parsing zipcomment: didn't find '='";
  if (line[at] != '=') return "syntax error parsing zipcomment: expecting '='";
  ++at;
  SkipBlanks(line, at);
  if (at == line.size()) return "syntax error parsing zip comment: premature end of line\n";
  std::string_view value;
  if (line[at] == '"' || line[at] == '\'') {
    // The closing quote must be the same kind as the opening one, so the other kind may appear
    // inside the value. Anything after the closing quote is ignored.
    const std::size_t close = line.find(line[at], at + 1);
    if (close == std::string_view::npos) {
      return "syntax error parsing zip comment: missing string terminator\n";
    }
    value = line.substr(at + 1, close - at - 1);
  } else {
    // An unquoted value ends at the first blank, so "a = b c" stores "b" and drops "c".
    const std::size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    value = line.substr(start, at - start);
  }
  // A repeated key overwrites the earlier value.
  out[std::string(key)] = std::string(value);
  return {};
}

}  // namespace

zppCommentSettings zppParseComment(std::string_view comment) {
  zppCommentSettings settings;
  // Any other comment, the empty one included, gives no values and no error. The "%ZPP%" line
  // itself is then skipped as a remark because it starts with '%'.
  if (!comment.starts_with("%ZPP%")) return settings;
  for (std::string_view line : SplitLines(comment)) {
    std::size_t at = 0;
    SkipBlanks(line, at);
    if (at == line.size() || line[at] == '#' || line[at] == '%') continue;
    settings.error = ParseSetting(line, at, settings.values);
    if (!settings.error.empty()) break;
  }
  return settings;
}
