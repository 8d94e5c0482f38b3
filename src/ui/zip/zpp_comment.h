#pragma once
// The settings an archive may carry in its zip comment. Only a comment that begins with "%ZPP%"
// is read: one `key = value` a line (CR, LF or CR LF), the value a word or a string in double or
// single quotes; lines starting with "#" or "%" are remarks.

#include <map>
#include <string>
#include <string_view>

struct zppCommentSettings {
  std::map<std::string, std::string> values;
  // Empty, or the syntax error that stopped the reading (the lines before it are kept).
  std::string error;
};

zppCommentSettings zppParseComment(std::string_view comment);
