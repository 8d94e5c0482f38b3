/*
 * Parses INI-shaped text into ordered sections of key/value entries and answers look-ups by
 * ASCII-case-folded section and key names. Open and OpenAES128Decryption clear the object, read
 * the file, optionally decipher it in place, and pass the bytes to LoadFromMemory, which decodes
 * them to wide text. Parse then splits the text into lines, and ParseLine tracks the open section
 * by its index. sections_, sectionIndex_ and keyIndex_ grow together: each section pushed gets a
 * key map at the same index in keyIndex_, and Find returns the first entry of a key. lastResult_
 * holds the result of the last load.
 */
#include "config/xini.h"

#include "common/log/log.h"
#include "config/settings_cipher.h"
#include "platform/files.h"
#include "platform/text_codec.h"

namespace {

// Marks that no section header has been read yet, or that the last header had an empty name; entry
// lines are refused while it holds.
constexpr size_t kNoSection = static_cast<size_t>(-1);

// The white-space set of the target platform's iswspace: ASCII controls 9-13, blank, and the
// Unicode space characters.
bool IsSpace(wchar_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Names compare ignoring ASCII case: look-ups go by this form.
std::wstring Folded(std::wstring_view name) {
  std::wstring folded(name);
  for (wchar_t& c : folded) c = platform::AsciiLower(c);
  return folded;
}

// Skips only blanks and tabs, a narrower set than Trim's, around the "=" of a key line.
size_t SkipBlanks(std::wstring_view s, size_t i) {
  while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
  return i;
}

// The caller must supply at least two bytes (LoadFromMemory checks this), since the first two are
// read as a possible UTF-16LE byte-order mark FF FE.
std::wstring DecodeText(std::span<const char> bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::wstring text;
  if (data[0] == 0xFF && data[1] == 0xFE) {
    // The mark is dropped and an odd trailing byte is masked off: 7 bytes leave 5 after the mark,
    // and 4 of them are converted.
    text = platform::Utf16LeToWide({data + 2, (bytes.size() - 2) & ~size_t{1}});
  } else {
    const std::string_view narrow(bytes.data(), bytes.size());
    // 8-bit text is cut at its first zero byte before conversion.
    text = platform::AnsiToWide(narrow.substr(0, narrow.find('\0')));
  }
  // A zero character ends the text.
  if (const size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  return text;
}

// wcstoul with the platform's 32-bit unsigned long.
std::uint32_t ToUnsigned32(std::wstring_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  // A leading "-" negates after parsing, by unsigned wrap-around: "-5" reads 5 and returns
  // 0xFFFFFFFB, which GetInt's cast turns into -5.
  if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
  std::uint64_t value = 0;
  bool overflow = false;
  for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(s[i] - L'0');
    // Saturating keeps the 64-bit accumulator from overflowing on long digit runs; once this is
    // set the result is 0xFFFFFFFF whatever the sign, so "-4294967296" gives the same as
    // "4294967296".
    if (value > 0xFFFFFFFFULL) {
      overflow = true;
      value = 0xFFFFFFFFULL;
    }
  }
  if (overflow) return 0xFFFFFFFFU;
  const auto result = static_cast<std::uint32_t>(value);
  return negative ? 0U - result : result;
}

}  // namespace

int XIni::Open(std::wstring_view path) {
  LogPrint("[%s] %s\n", "XIni::Open", platform::WideToUtf8(path).c_str());
  return ReadFile(path, nullptr);
}

int XIni::OpenAES128Decryption(std::wstring_view path, std::string_view key) {
  LogPrint("[%s] %s\n", "XIni::OpenAES128Decryption", platform::WideToUtf8(path).c_str());
  return ReadFile(path, &key);
}

// Every load starts from an empty object, so a missing or empty file leaves nothing behind and
// gives a result of 0. With a key, the whole buffer is deciphered in place before decoding.
int XIni::ReadFile(std::wstring_view path, const std::string_view* key) {
  Clear();
  auto bytes = platform::ReadFileBytes(platform::ResolvePath(path), kMaxFileBytes);
  if (!bytes || bytes->empty()) return lastResult_ = 0;
  if (key != nullptr) {
    auto* data = reinterpret_cast<unsigned char*>(bytes->data());
    settings::ApplySettingsCipher({data, bytes->size()}, *key);
  }
  return LoadFromMemory(*bytes);
}

int XIni::LoadFromMemory(std::span<const char> bytes) {
  // Fewer than two bytes count as failure. This path does not clear, so a second load adds to the
  // sections already read, and a repeated section name reopens the existing section.
  if (bytes.size() < 2) return lastResult_ = 0;
  return lastResult_ = Parse(DecodeText(bytes));
}

// Lines end at "\n", and every "\r" in a line is removed, not only a trailing one, before the line
// is trimmed. A final line without "\n" is still read, and a text ending in "\n" yields no extra
// empty line. The first refused line stops parsing with 0.
int XIni::Parse(std::wstring_view text) {
  size_t current = kNoSection;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring_view::npos) end = text.size();
    std::wstring_view line = text.substr(pos, end - pos);
    std::wstring withoutCr;
    if (line.find(L'\r') != std::wstring_view::npos) {
      withoutCr.assign(line);
      std::erase(withoutCr, L'\r');
      // withoutCr lives until the end of this iteration, so the view taken from it stays valid
      // while the line is parsed.
      line = withoutCr;
    }
    pos = end + 1;
    if (!ParseLine(Trim(line), current)) return 0;
  }
  return 1;
}

// Order matters: a bracketed header is tried first, then a ";" comment, so comments are accepted
// before any section while entries are not.
bool XIni::ParseLine(std::wstring_view line, size_t& current) {
  if (line.empty()) return true;
  if (line.front() == L'[' && line.back() == L']') {
    const std::wstring_view name = Trim(line.substr(1, line.size() - 2));
    // The open section is closed first, so a header that is empty after trimming leaves no section
    // open, and entry lines after it fail until a named header appears.
    current = kNoSection;
    if (name.empty()) return true;
    // A name seen before, in any ASCII case, reopens its existing section; the stored name keeps
    // the spelling of its first appearance.
    const auto [it, added] = sectionIndex_.try_emplace(Folded(name), sections_.size());
    if (added) {
      sections_.push_back({std::wstring(name), {}});
      keyIndex_.emplace_back();
    }
    current = it->second;
    return true;
  }
  if (line.front() == L';') return true;
  if (current == kNoSection) return false;
  // A line with no "=" is a key with an empty value: "Fullscreen" gives key "Fullscreen" and value
  // "".
  if (line.find(L'=') == std::wstring_view::npos) {
    AddEntry(current, line, L"");
    return true;
  }

  std::wstring_view key;
  size_t afterKey = 0;
  // A quoted key runs to the next quote, keeps its inner blanks untrimmed and may contain "="; the
  // line must go on after the closing quote.
  if (line.front() == L'"') {
    const size_t close = line.find(L'"', 1);
    if (close == std::wstring_view::npos || close + 1 >= line.size()) return false;
    key = line.substr(1, close - 1);
    afterKey = close + 1;
  } else {
    // Unquoted: the key is everything before the first "=", trimmed.
    afterKey = line.find(L'=');
    key = Trim(line.substr(0, afterKey));
  }
  if (key.empty()) return false;
  size_t i = SkipBlanks(line, afterKey);
  // After a quoted key, only blanks and tabs may stand before the "=".
  if (i >= line.size() || line[i] != L'=') return false;
  i = SkipBlanks(line, i + 1);

  std::wstring_view rest = line.substr(i);
  std::wstring_view value;
  if (!rest.empty() && rest.front() == L'"') {
    // Quoted value: it runs up to the next quote, and any text after that quote is ignored.
    // Without a closing quote, find gives npos and substr clamps, so the value is the rest of the
    // line.
    value = rest.substr(1, rest.find(L'"', 1) - 1);
  } else {
    // Unquoted value: cut at the first ";" and trimmed, so "a = 1 ; note" gives "1".
    value = Trim(rest.substr(0, rest.find(L';')));
  }
  AddEntry(current, key, value);
  return true;
}

// Every entry is kept in order, but try_emplace leaves an existing key index alone, so look-ups
// return the first of duplicate keys.
void XIni::AddEntry(size_t section, std::wstring_view key, std::wstring_view value) {
  std::vector<IniEntry>& entries = sections_[section].entries;
  keyIndex_[section].try_emplace(Folded(key), entries.size());
  entries.push_back({std::wstring(key), std::wstring(value)});
}

// keyIndex_ is indexed by the same section number as sections_.
const IniEntry* XIni::Find(std::wstring_view section, std::wstring_view key) const {
  const auto s = sectionIndex_.find(Folded(section));
  if (s == sectionIndex_.end()) return nullptr;
  const auto& keys = keyIndex_[s->second];
  const auto k = keys.find(Folded(key));
  return k == keys.end() ? nullptr : &sections_[s->second].entries[k->second];
}

std::wstring XIni::GetString(std::wstring_view section, std::wstring_view key,
                             std::wstring_view fallback) const {
  const IniEntry* entry = Find(section, key);
  return entry != nullptr ? entry->value : std::wstring(fallback);
}

int XIni::GetInt(std::wstring_view section, std::wstring_view key, int fallback) const {
  const IniEntry* entry = Find(section, key);
  // Any present value converts, so a non-numeric text gives 0 rather than the fallback.
  return entry != nullptr ? static_cast<int>(ToUnsigned32(entry->value)) : fallback;
}

void XIni::Clear() {
  sections_.clear();
  sectionIndex_.clear();
  keyIndex_.clear();
  lastResult_ = 0;
}
