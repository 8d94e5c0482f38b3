/*
 * Reads and writes INI-style profile files by loading the whole file into a list of lines, finding
 * a section and key in that list, and, for a write, editing or inserting single lines before
 * encoding the list back and replacing the file. ReadProfile decodes the bytes and remembers which
 * encoding to write back. It uses UTF-16LE when the file starts with FF FE, and AnsiToWide
 * otherwise. Find scans the lines with SectionName and KeyName, and Encode joins the lines
 * unchanged. Every call reads the file afresh, so nothing is kept between calls.
 */
#include "platform/profile.h"

#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

constexpr std::uintmax_t kMaxProfileBytes = 1'000'000;

// Line endings stay inside the lines, so joining the lines rebuilds the text exactly; `utf16`
// chooses how Encode writes it back.
struct ProfileText {
  std::vector<std::wstring> lines;  // each with its own line ending, if it had one
  bool utf16 = false;
};

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

ProfileText ReadProfile(std::wstring_view file) {
  ProfileText text;
  // A missing or unreadable file gives no lines, which reads as an empty profile: lookups fall
  // back, and a write creates the file.
  const auto bytes = ReadFileBytes(ResolvePath(file), kMaxProfileBytes);
  if (!bytes) return text;
  std::wstring wide;
  if (bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0xFF &&
      static_cast<unsigned char>((*bytes)[1]) == 0xFE) {
    text.utf16 = true;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    wide = Utf16LeToWide({data + 2, bytes->size() - 2});
  } else {
    wide = AnsiToWide(*bytes);
  }
  size_t start = 0;
  // Splits after each "\n", so "a\r\nb" gives "a\r\n" and "b"; text without a final newline keeps
  // a last line with no ending.
  while (start < wide.size()) {
    size_t end = wide.find(L'\n', start);
    end = (end == std::wstring::npos) ? wide.size() : end + 1;
    text.lines.push_back(wide.substr(start, end - start));
    start = end;
  }
  return text;
}

// The section name of a header line "[name]", or nothing for other lines.
std::optional<std::wstring_view> SectionName(std::wstring_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != L'[') return std::nullopt;
  const size_t close = line.find(L']');
  // With no "]" the rest of the line is the name, so "[ Main " names "Main"; any text after "]" is
  // ignored.
  return Trim(line.substr(1, close == std::wstring_view::npos ? line.size() - 1 : close - 1));
}

std::optional<std::wstring_view> KeyName(std::wstring_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == L';') return std::nullopt;
  // A line with no "=" is a key in full, so "flag" matches key "flag"; blank lines and ";"
  // comments are never keys.
  return Trim(line.substr(0, line.find(L'=')));
}

struct Location {
  size_t sectionLine = 0;
  size_t endLine = 0;  // one past the section's last line
  std::optional<size_t> keyLine;
};

// Only the first section with a matching name is searched, so a later section of the same name is
// never seen. The scan runs on to the next header even after the key is found, because a write
// that inserts a new key needs endLine.
std::optional<Location> Find(const ProfileText& text, std::wstring_view section,
                             std::wstring_view key) {
  for (size_t i = 0; i < text.lines.size(); ++i) {
    const auto name = SectionName(text.lines[i]);
    if (!name || !EqualsIgnoreAsciiCase(*name, section)) continue;
    Location where{i, i + 1, std::nullopt};
    for (; where.endLine < text.lines.size(); ++where.endLine) {
      const std::wstring& line = text.lines[where.endLine];
      if (SectionName(line)) break;
      const auto k = KeyName(line);
      if (!where.keyLine && k && EqualsIgnoreAsciiCase(*k, key)) where.keyLine = where.endLine;
    }
    return where;
  }
  return std::nullopt;
}

std::wstring LineEnding(const std::wstring& line) {
  if (line.ends_with(L"\r\n")) return L"\r\n";
  if (line.ends_with(L"\n")) return L"\n";
  return L"";
}

std::string Encode(const ProfileText& text) {
  std::wstring joined;
  for (const auto& line : text.lines) joined += line;
  return text.utf16 ? "\xFF\xFE" + WideToUtf16Le(joined) : WideToUtf8(joined);
}

}  // namespace

std::wstring GetProfileString(std::wstring_view file, std::wstring_view section,
                              std::wstring_view key, std::wstring_view fallback) {
  const ProfileText text = ReadProfile(file);
  const auto where = Find(text, section, key);
  if (!where || !where->keyLine) return std::wstring(Trim(fallback));
  const std::wstring& line = text.lines[*where->keyLine];
  const size_t eq = line.find(L'=');
  // A matching line without "=" gives an empty value, not the fallback.
  if (eq == std::wstring::npos) return L"";
  std::wstring_view value = Trim(std::wstring_view(line).substr(eq + 1));
  // Only one pair of quotes is stripped: `""a""` becomes `"a"`, and a lone `"` stays as it is.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
    value = value.substr(1, value.size() - 2);
  }
  return std::wstring(value);
}

int GetProfileInt(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                  int fallback) {
  // Reads with an empty fallback, so a missing key and an empty value both end in `fallback`.
  const std::wstring value = GetProfileString(file, section, key, L"");
  if (value.empty()) return fallback;
  size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == L'+' || value[i] == L'-')) negative = value[i++] == L'-';
  unsigned base = 10;
  // A "0" followed by another character may start a prefix. For "-0x1F" the base is 16 and the
  // digits 1 and F give 31, then -31. "08" stays decimal and gives 8, and "0x" alone gives 0.
  if (i + 1 < value.size() && value[i] == L'0') {
    const wchar_t prefix = AsciiLower(value[i + 1]);
    base = prefix == L'x' ? 16 : prefix == L'o' ? 8 : prefix == L'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  std::uint32_t result = 0;
  for (; i < value.size(); ++i) {
    const wchar_t c = AsciiLower(value[i]);
    unsigned digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = static_cast<unsigned>(c - L'0');
    } else if (c >= L'a' && c <= L'f') {
      digit = static_cast<unsigned>(c - L'a' + 10);
    } else {
      break;
    }
    // The letters a to f count as digits only in base 16, so "12abc" stops at "a" and gives 12.
    if (digit >= base) break;
    result = result * base + digit;  // wraps like the platform's 32-bit conversion
  }
  // Negation is done on the unsigned value, so no signed overflow can occur.
  return static_cast<int>(negative ? 0U - result : result);
}

bool WriteProfileString(std::wstring_view file, std::wstring_view section, std::wstring_view key,
                        std::wstring_view value) {
  ProfileText text = ReadProfile(file);
  const std::wstring entry = std::wstring(key) + L"=" + std::wstring(value);
  const auto where = Find(text, section, key);
  auto endLastLine = [&text] {
    if (!text.lines.empty() && LineEnding(text.lines.back()).empty()) text.lines.back() += L"\r\n";
  };
  if (!where) {
    // If the last line has no ending it gets "\r\n", so the new header starts on a line of its
    // own.
    endLastLine();
    text.lines.push_back(L"[" + std::wstring(section) + L"]\r\n");
    text.lines.push_back(entry + L"\r\n");
  } else if (where->keyLine) {
    std::wstring& line = text.lines[*where->keyLine];
    const std::wstring_view written = Trim(line);
    const std::wstring_view storedKey = Trim(written.substr(0, written.find(L'=')));
    // The key keeps the spelling already in the file ("Port" stays even when written as "PORT").
    // Blanks at the start and around "=" are dropped, and the line keeps its own ending.
    line = std::wstring(storedKey) + L"=" + std::wstring(value) + LineEnding(line);
  } else {
    // After the section's last non-blank line, so blank separators stay between sections.
    size_t insertAt = where->endLine;
    // Example: for "[a]", "k=1", "", "[b]" endLine is 3; the blank line is stepped over and the
    // entry goes in at index 2, after "k=1". The loop never moves above the header's next line.
    while (insertAt > where->sectionLine + 1 && Trim(text.lines[insertAt - 1]).empty()) {
      --insertAt;
    }
    // Only when appending at the very end can the line before lack an ending.
    if (insertAt == text.lines.size()) endLastLine();
    text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry + L"\r\n");
  }
  // Encode writes 8-bit files as UTF-8 even when they were read as Windows-1252, and a UTF-8
  // byte-order mark dropped on reading is not written back.
  return WriteFileAtomically(ResolvePath(file), Encode(text));
}

}  // namespace platform
