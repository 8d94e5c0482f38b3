#pragma once
// The program's own reader of INI-shaped text: settings files, enciphered settings files and the
// message file of the resource archive. It only reads.
//
// Accepted text: UTF-16LE with the byte-order mark, or 8-bit text (UTF-8 when valid, else
// Windows-1252), at most 1,000,000 bytes from a file. A parse failure leaves what was read
// before the failing line in the object, but the result is 0 and callers treat the text as
// unusable.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct IniEntry {
  std::wstring key;
  std::wstring value;
};

struct IniSection {
  std::wstring name;
  std::vector<IniEntry> entries;  // in order of appearance, duplicates kept
};

class XIni {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = 1'000'000;

  // Both return 1 on success, 0 on failure, and clear the object first.
  int Open(std::wstring_view path);
  // Deciphers the file with `key` (first 16 bytes used) before parsing.
  int OpenAES128Decryption(std::wstring_view path, std::string_view key);

  // Parses a caller-owned buffer into this object (which is not cleared first). Text ends at the
  // end of the span or at the first zero character, whichever comes first.
  int LoadFromMemory(std::span<const char> bytes);

  // The value of the first `key` in the first `section` (names compared ignoring ASCII case);
  // `fallback` when either is absent. A present key with an empty value yields "".
  std::wstring GetString(std::wstring_view section, std::wstring_view key,
                         std::wstring_view fallback) const;
  // The value read as the platform's 32-bit wcstoul reads it (leading blanks, a sign, decimal
  // digits up to the first other character, overflow gives 0xFFFFFFFF), as a signed value;
  // `fallback` only when the section or key is absent.
  int GetInt(std::wstring_view section, std::wstring_view key, int fallback) const;

  void Clear();
  int LastResult() const { return lastResult_; }
  const std::vector<IniSection>& Sections() const { return sections_; }

 private:
  int ReadFile(std::wstring_view path, const std::string_view* key);
  int Parse(std::wstring_view text);
  // `current` indexes sections_; npos while no section is open.
  bool ParseLine(std::wstring_view line, size_t& current);
  void AddEntry(size_t section, std::wstring_view key, std::wstring_view value);
  const IniEntry* Find(std::wstring_view section, std::wstring_view key) const;

  std::vector<IniSection> sections_;
  // Look-ups by ASCII-lower-cased name: a section's index, and per section the index of each
  // key's first entry. A settings file can hold tens of thousands of keys, and the server lists
  // are read a numbered key at a time.
  std::unordered_map<std::wstring, size_t> sectionIndex_;
  std::vector<std::unordered_map<std::wstring, size_t>> keyIndex_;
  int lastResult_ = 0;
};
