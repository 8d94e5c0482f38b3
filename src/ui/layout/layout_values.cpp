/*
 * Turns attribute texts into bounded values: saturating integers, clamped coordinates, hex colours
 * reordered to 0x00BBGGRR, flags and length-capped strings. Every function accepts any text and
 * returns a default instead of failing.
 */
#include "ui/layout/layout_values.h"

#include <algorithm>
#include <limits>

#include "platform/text_codec.h"

namespace layout {
namespace {

bool IsSpace(char c) {
  // Blanks are space and the control characters tab through carriage return (9 to 13).
  return c == ' ' || (c >= '\t' && c <= '\r');
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int ParseInt(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::int64_t value = 0;
  // Saturating at INT_MAX + 1 lets "-2147483648" come out exactly; a positive result is then held
  // to INT_MAX, so "99999999999" gives 2147483647.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<int>::max()} + 1;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = std::min(value * 10 + (text[at] - '0'), kLimit);
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

int ParsePosition(std::string_view text) {
  return std::clamp(ParseInt(text), -kMaxCoordinate, kMaxCoordinate);
}

int ParseSize(std::string_view text) {
  return std::clamp(ParseInt(text), 0, kMaxCoordinate);
}

std::uint32_t ParseColor(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X") {
    // The prefix is skipped only when a hex digit follows, so "0x" alone reads its 0, stops at x
    // and gives 0.
    if (at + 2 < text.size() && HexDigit(text[at + 2]) >= 0) at += 2;
  }
  std::uint64_t value = 0;
  for (; at < text.size() && HexDigit(text[at]) >= 0; ++at) {
    value =
        std::min<std::uint64_t>(value * 16 + static_cast<unsigned>(HexDigit(text[at])), 0xFFFFFFFF);
  }
  const auto rgb = static_cast<std::uint32_t>(value);
  // Swaps the lowest and third bytes, so 0x112233 becomes 0x00332211, and the top byte passes
  // through unchanged.
  return (rgb & 0xFF00FF00) | ((rgb & 0xFF) << 16) | ((rgb >> 16) & 0xFF);
}

bool ParseFlag(std::string_view text) {
  return !text.empty() && (text[0] == 't' || text[0] == 'T');
}

std::wstring ParseText(std::string_view utf8) {
  // Cutting the input at four bytes per character first bounds the conversion work; the wide
  // result is then cut to kMaxTextLength.
  std::wstring wide = platform::Utf8ToWide(utf8.substr(0, kMaxTextLength * 4));
  if (wide.size() > kMaxTextLength) wide.resize(kMaxTextLength);
  return wide;
}

std::string ParseNarrowText(std::string_view text) {
  return std::string(text.substr(0, kMaxTextLength));
}

}  // namespace layout
