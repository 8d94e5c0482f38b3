/*
 * Keeps the process-wide font table, turns layout point sizes into pixel cell heights for font
 * requests, and reads the archive's font files for installation.
 */
#include "ui/skin_font.h"

#include <algorithm>

#include "platform/text_codec.h"
#include "ui/resource_files.h"

namespace {

std::map<int, FontInfo>& FontTable() {
  static std::map<int, FontInfo> table;
  return table;
}

}  // namespace

void SetFontTable(std::map<int, FontInfo> fonts) {
  FontTable() = std::move(fonts);
}

// Returns a copy, so the caller's description survives a later SetFontTable.
std::optional<FontInfo> LookupFont(int fontId) {
  const auto& table = FontTable();
  const auto it = table.find(fontId);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

int SkinFontCellHeight(double size) {
  // A layout can give any integer; beyond this no font is meaningful and the conversion to int
  // must not overflow.
  constexpr double kLimit = 1000;
  // The cast truncates toward zero, so a negative size loses less: -12 gives -15.98996 and so -15;
  // a size of 2000 is clamped to 1000 and gives 1333.
  return static_cast<int>(std::clamp(size, -kLimit, kLimit) * 1.33333 + 0.01);
}

SkinFontRequest CreateSkinFont(bool bold, const std::wstring& face, double size, bool italic,
                               bool underline) {
  return {face, SkinFontCellHeight(size), bold ? 700 : 400, italic, underline};
}

std::vector<FontFile> LoadFontFiles(const ResourceFiles& files,
                                    const std::vector<std::wstring>& names) {
  std::vector<FontFile> loaded;
  for (const std::wstring& wide : names) {
    if (wide.empty()) continue;
    // The UTF-8 name is both the archive lookup key and the FontFile name that installation
    // deduplicates on.
    const std::string name = platform::WideToUtf8(wide);
    auto bytes = files.LoadFile(name);
    // Skipped names leave no entry, so the result can be shorter than `names` and positions need
    // not match.
    if (!bytes || bytes->empty() || bytes->size() > kMaxFontFileBytes) continue;
    loaded.push_back({name, std::move(*bytes)});
  }
  return loaded;
}
