#pragma once
// The skin's fonts: descriptions from the layout, the process-wide font table, how a
// description becomes a font request, and the font files of the resource archive.

#include <map>
#include <optional>
#include <string>
#include <vector>

class ResourceFiles;

// One FONT element of a layout.
struct FontInfo {
  std::wstring name = L"Arial";
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// The font table: font ID → description, filled from the main layout. Font ID 0 is the default
// font of every control that names none. User-interface thread only.
void SetFontTable(std::map<int, FontInfo> fonts);
// The description of `fontId`; nothing when the table is empty or lacks the ID.
std::optional<FontInfo> LookupFont(int fontId);

// What the front end asks its font system for. `height` is the cell height in pixels (ascent
// plus descent).
struct SkinFontRequest {
  std::wstring face;
  int height = 0;
  int weight = 400;  // 700 when bold
  bool italic = false;
  bool underline = false;
};

// The cell height of a font of `size` points: size × 1.33333 + 0.01, truncated (13 → 17,
// 18 → 24, 10 → 13, 11.5 → 15). Sizes beyond ±1000 count as ±1000.
int SkinFontCellHeight(double size);
SkinFontRequest CreateSkinFont(bool bold, const std::wstring& face, double size, bool italic,
                               bool underline);

// The font a window paints with when the layout gives none, and the main window's stand-in for a
// missing font 0.
inline constexpr double kDefaultUiFontSize = 11.5;
inline constexpr double kMainWindowFallbackFontSize = 12;
inline constexpr const wchar_t* kFallbackFontFace = L"Arial";

// A font file of the archive, to be installed for this process by the front end.
struct FontFile {
  std::string name;
  std::string bytes;
};

// Font files larger than this are skipped.
inline constexpr std::size_t kMaxFontFileBytes = std::size_t{16} * 1024 * 1024;

// The bytes of every font file in `names` (the layout's LOAD_FONT elements), in order. Empty
// names and members that are missing, empty or too large are skipped.
std::vector<FontFile> LoadFontFiles(const ResourceFiles& files,
                                    const std::vector<std::wstring>& names);
