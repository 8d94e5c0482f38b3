/*
 * Converts between wide strings and UTF-8, Windows-1252 and UTF-16LE byte strings, and compares
 * ASCII letters without regard to case. DecodeUtf8At is the single UTF-8 decoder. Utf8ToWide keeps
 * its replacement characters, IsValidUtf8 uses only its validity flag, and AnsiToWide picks UTF-8
 * or Windows-1252 on that flag. Every encoder turns surrogates and values above U+10FFFF into
 * U+FFFD, so malformed input never yields malformed output.
 */
#include "platform/text_codec.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// Decodes one UTF-8 sequence at `pos`; returns the code point, or kReplacement with `pos`
// moved past the offending byte. `valid` reports whether the sequence was well-formed.
char32_t DecodeUtf8At(std::string_view s, size_t& pos, bool& valid) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  valid = true;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // The lead byte gives the length: 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4. A
  // continuation byte, or a byte of 0xF8 or more, cannot lead.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    valid = false;
    return kReplacement;
  }
  // Makes sure all `extra` continuation bytes lie inside `s`; for example, a 2-byte sequence at
  // position 4 needs a size of at least 6.
  if (pos + static_cast<size_t>(extra) >= s.size()) {
    ++pos;
    valid = false;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto cont = static_cast<unsigned char>(s[pos + i]);
    if ((cont & 0xC0) != 0x80) {
      // On any error only the lead byte is used up, so decoding resumes at the next byte and each
      // stray byte costs one U+FFFD.
      ++pos;
      valid = false;
      return kReplacement;
    }
    cp = (cp << 6) | (cont & 0x3F);
  }
  // Overlong forms fail the minimum: "\xC0\x80" decodes to 0, which is below 0x80. By contrast,
  // "\xC3\xA9" gives 0x03 << 6 | 0x29 = 0xE9 and passes.
  if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) {
    ++pos;
    valid = false;
    return kReplacement;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Out-of-range values and surrogates are written as U+FFFD, so the output is always valid UTF-8.
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 bytes 0x80..0x9F; the unassigned ones keep their own value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  size_t pos = 0;
  bool valid = true;
  while (pos < utf8.size()) out += static_cast<wchar_t>(DecodeUtf8At(utf8, pos, valid));
  return out;
}

std::string WideToUtf8(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (wchar_t c : wide) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  bool valid = true;
  while (pos < bytes.size()) {
    DecodeUtf8At(bytes, pos, valid);
    if (!valid) return false;
  }
  return true;
}

std::wstring Windows1252ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    // Only bytes 0x80 to 0x9F need the table; every other byte becomes the code point of the same
    // value.
    out += (b >= 0x80 && b < 0xA0) ? static_cast<wchar_t>(kCp1252High[b - 0x80])
                                   : static_cast<wchar_t>(b);
  }
  return out;
}

std::wstring AnsiToWide(std::string_view bytes) {
  // Text that is valid UTF-8 is taken as UTF-8; pure ASCII is valid and decodes the same either
  // way. A leading UTF-8 byte-order mark is dropped.
  if (!IsValidUtf8(bytes)) return Windows1252ToWide(bytes);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  return Utf8ToWide(bytes);
}

std::wstring Utf16LeToWide(std::span<const unsigned char> bytes) {
  std::wstring out;
  out.reserve(bytes.size() / 2);
  // An odd final byte is ignored.
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) -> char32_t { return bytes[2 * i] | (bytes[2 * i + 1] << 8); };
  for (size_t i = 0; i < units; ++i) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        out += static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone high or low surrogate becomes U+FFFD.
    out += static_cast<wchar_t>(IsSurrogate(u) ? kReplacement : u);
  }
  return out;
}

std::string WideToUtf16Le(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 2);
  auto put = [&out](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (wchar_t c : wide) {
    auto cp = static_cast<char32_t>(c);
    if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
    if (cp >= 0x10000) {
      // This reverses the pairing above: 0x1F600 less 0x10000 is 0xF600, which gives D83D and
      // DE00.
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

wchar_t AsciiLower(wchar_t c) {
  // Only A to Z change; all other characters, accented letters included, compare as they are.
  return (c >= L'A' && c <= L'Z') ? c - L'A' + L'a' : c;
}

bool EqualsIgnoreAsciiCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  return std::ranges::equal(a, b,
                            [](wchar_t x, wchar_t y) { return AsciiLower(x) == AsciiLower(y); });
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return std::ranges::equal(a, b, [](char x, char y) {
    // Each char goes through unsigned char first, so bytes of 0x80 and up compare as 128 to 255
    // rather than as negative values.
    return AsciiLower(static_cast<unsigned char>(x)) == AsciiLower(static_cast<unsigned char>(y));
  });
}

}  // namespace platform
