/*
 * Expands printf-style patterns against a typed argument list, never using more arguments than
 * were passed. FormatPattern copies plain text, turns "%%" into "%", and hands every other "%" to
 * ParseConversion, which fills a Conversion with flags, width, precision and the conversion
 * letter. Expand then renders the next argument from that record, sending numbers through
 * FormatNumber and Digits and applying the width last. A "%" that does not parse is copied as it
 * stands, so any pattern yields some output.
 */
#include "platform/format.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

namespace platform {
namespace {

// One parsed "%..." spec; precision stays empty when no "." appears, which keeps "%.0d" apart from
// "%d".
struct Conversion {
  bool leftAlign = false;
  bool zeroPad = false;
  size_t width = 0;
  std::optional<size_t> precision;
  wchar_t conversion = 0;
};

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// Leaves `i` on the first non-digit; digits past 4096 are still consumed but ignored, so "%99999s"
// gets width 4096, and an empty run gives 0.
size_t ReadNumber(std::wstring_view p, size_t& i) {
  size_t n = 0;
  while (i < p.size() && IsDigit(p[i])) {
    // Widths beyond any sensible text are clamped rather than allowed to allocate gigabytes.
    if (n < 4096) n = n * 10 + static_cast<size_t>(p[i] - L'0');
    ++i;
  }
  return n < 4096 ? n : 4096;
}

// Parses the conversion after a "%" at p[i]; on success moves `i` past it.
bool ParseConversion(std::wstring_view p, size_t& i, Conversion& conv) {
  // "-" and "0" may repeat in any order; the width starts at the first other character, so "%05d"
  // sets zeroPad and then reads width 5.
  size_t j = i;
  for (; j < p.size(); ++j) {
    if (p[j] == L'-') {
      conv.leftAlign = true;
    } else if (p[j] == L'0') {
      conv.zeroPad = true;
    } else {
      break;
    }
  }
  conv.width = ReadNumber(p, j);
  if (j < p.size() && p[j] == L'.') {
    ++j;
    conv.precision = ReadNumber(p, j);
  }
  if (p.substr(j).starts_with(L"I64") || p.substr(j).starts_with(L"I32")) {
    j += 3;
  } else if (p.substr(j).starts_with(L"ll")) {
    j += 2;
  } else if (j < p.size() && (p[j] == L'h' || p[j] == L'l' || p[j] == L'w')) {
    ++j;
  }
  // A pattern ending inside a spec, such as "%5", fails here, and the caller copies the "%"
  // literally.
  if (j >= p.size()) return false;
  switch (p[j]) {
    case L's':
    case L'S':
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
    case L'c':
      conv.conversion = p[j];
      i = j + 1;
      return true;
    default:
      return false;
  }
}

// Prepends digits least significant first; the do-while makes a value of 0 give "0".
std::wstring Digits(unsigned long long value, unsigned base, bool upper) {
  const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring out;
  do {
    out.insert(out.begin(), digits[value % base]);
    value /= base;
  } while (value != 0);
  return out;
}

std::wstring FormatNumber(const Conversion& conv, const FormatArg& arg) {
  bool negative = false;
  unsigned long long magnitude = 0;
  if (const auto* s = std::get_if<long long>(&arg)) {
    const bool isSigned = conv.conversion == L'd' || conv.conversion == L'i';
    negative = isSigned && *s < 0;
    // Negating in unsigned arithmetic avoids overflow for the most negative long long.
    magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(*s) : static_cast<unsigned long long>(*s);
    // For u, x and X a signed argument keeps only its low 32 bits, so -1 under "%x" gives
    // "ffffffff".
    if (!isSigned) magnitude = static_cast<unsigned long long>(*s) & 0xFFFFFFFFULL;
  } else {
    magnitude = std::get<unsigned long long>(arg);
  }
  const bool hex = conv.conversion == L'x' || conv.conversion == L'X';
  std::wstring digits = Digits(magnitude, hex ? 16 : 10, conv.conversion == L'X');
  // Precision is a minimum digit count: "%.3d" of 7 gives "007".
  if (conv.precision && digits.size() < *conv.precision)
    digits.insert(0, *conv.precision - digits.size(), L'0');
  const std::wstring sign = negative ? L"-" : L"";
  // Zeros go between the sign and the digits, so "%05d" of -42 gives "-0042"; a "-" flag or any
  // precision turns zero padding off.
  if (conv.zeroPad && !conv.leftAlign && !conv.precision &&
      sign.size() + digits.size() < conv.width) {
    digits.insert(0, conv.width - sign.size() - digits.size(), L'0');
  }
  return sign + digits;
}

std::wstring Expand(const Conversion& conv, const FormatArg& arg) {
  std::wstring body;
  // A string argument is shown as text under every conversion; only s and S cut it to the
  // precision.
  if (const auto* text = std::get_if<std::wstring_view>(&arg)) {
    body = std::wstring(*text);
    if ((conv.conversion == L's' || conv.conversion == L'S') && conv.precision)
      body.resize(std::min(body.size(), *conv.precision));
  } else if (conv.conversion == L's' || conv.conversion == L'S') {
    Conversion asNumber = conv;
    asNumber.conversion = std::holds_alternative<long long>(arg) ? L'd' : L'u';
    asNumber.precision.reset();
    body = FormatNumber(asNumber, arg);
  } else if (conv.conversion == L'c') {
    const auto code = std::holds_alternative<long long>(arg)
                          ? static_cast<unsigned long long>(std::get<long long>(arg))
                          : std::get<unsigned long long>(arg);
    // A code of zero or beyond U+10FFFF leaves the body empty, which is then padded only to the
    // width.
    if (code != 0 && code <= 0x10FFFF) body = std::wstring(1, static_cast<wchar_t>(code));
  } else {
    body = FormatNumber(conv, arg);
  }
  // When FormatNumber already zero-padded to the width, this adds nothing.
  if (body.size() < conv.width) {
    const size_t pad = conv.width - body.size();
    if (conv.leftAlign) {
      body.append(pad, L' ');
    } else {
      body.insert(0, pad, L' ');
    }
  }
  return body;
}

}  // namespace

std::wstring FormatPattern(std::wstring_view pattern, std::initializer_list<FormatArg> args) {
  std::wstring out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] != L'%') {
      out += pattern[i++];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == L'%') {
      out += L'%';
      i += 2;
      continue;
    }
    size_t after = i + 1;
    Conversion conv;
    // On failure only the "%" is copied; the rest of the spec text is then copied as ordinary
    // characters.
    if (!ParseConversion(pattern, after, conv)) {
      out += pattern[i++];
      continue;
    }
    // With no argument left, the spec is consumed and produces nothing.
    if (next != args.end()) out += Expand(conv, *next++);
    i = after;
  }
  return out;
}

// "50%" becomes "50%%", which FormatPattern turns back into "50%".
std::wstring EscapePercent(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    out += c;
    if (c == L'%') out += L'%';
  }
  return out;
}

}  // namespace platform
