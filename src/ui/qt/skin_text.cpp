#include "ui/qt/skin_text.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace {

struct InstalledFonts {
  std::set<std::string> names;
  std::vector<int> ids;
};

// User-interface thread only, like every font operation of the skin.
InstalledFonts& Installed() {
  static InstalledFonts fonts;
  return fonts;
}

int CellHeight(const QFont& font) {
  const QFontMetrics metrics(font);
  return metrics.ascent() + metrics.descent();
}

// The pixel size whose cell height is `height`, found from a large reference size and then
// corrected by the rounded metrics of the sizes around the estimate.
int PixelSizeForCellHeight(QFont font, int height) {
  constexpr int kReference = 200;
  font.setPixelSize(kReference);
  const int referenceCell = std::max(1, CellHeight(font));
  const int estimate = std::max(
      1, static_cast<int>(std::lround(static_cast<double>(height) * kReference / referenceCell)));
  int best = estimate;
  int bestCell = -1;
  for (int size = std::max(1, estimate - 2); size <= estimate + 2; ++size) {
    font.setPixelSize(size);
    const int cell = CellHeight(font);
    if (cell == height) return size;
    if (cell < height && cell > bestCell) {
      best = size;
      bestCell = cell;
    }
  }
  return best;
}

using FontKey = std::tuple<std::wstring, int, int, bool, bool>;

// Sizes found for each request; emptied when new font files arrive, since a face may then
// resolve to another font.
std::map<FontKey, QFont>& FontCache() {
  static std::map<FontKey, QFont> cache;
  return cache;
}

}  // namespace

void InstallFontFiles(const std::vector<FontFile>& files) {
  InstalledFonts& installed = Installed();
  for (const FontFile& file : files) {
    if (!installed.names.insert(file.name).second) continue;
    const QByteArray bytes(file.bytes.data(), static_cast<qsizetype>(file.bytes.size()));
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id >= 0) installed.ids.push_back(id);
  }
  FontCache().clear();
}

void RemoveInstalledFonts() {
  InstalledFonts& installed = Installed();
  for (int id : installed.ids) QFontDatabase::removeApplicationFont(id);
  installed = {};
  FontCache().clear();
}

QFont SkinQFont(const SkinFontRequest& request) {
  auto& cache = FontCache();
  const FontKey key{request.face, request.height, request.weight, request.italic,
                    request.underline};
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  QFont font(ToQString(request.face));
  font.setWeight(request.weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setItalic(request.italic);
  font.setUnderline(request.underline);
  if (request.height < 0) font.setPixelSize(-request.height);
  if (request.height > 0) font.setPixelSize(PixelSizeForCellHeight(font, request.height));
  cache.emplace(key, font);
  return font;
}

std::optional<QFont> LayoutFont(int fontId) {
  const auto info = LookupFont(fontId);
  if (!info) return std::nullopt;
  return SkinQFont(
      CreateSkinFont(info->bold, info->name, info->size, info->italic, info->underline));
}

Qt::Alignment AlignmentFromTextBits(int bits) {
  if ((bits & 2) != 0) return Qt::AlignRight;
  if ((bits & 1) != 0) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

void DrawSkinText(QPainter& painter, int fontId, Qt::Alignment alignment, const QString& text,
                  const QRect& rect, const QColor& colour, bool multiLine) {
  painter.save();
  if (const auto font = LayoutFont(fontId)) painter.setFont(*font);
  painter.setPen(colour);
  // Only a single line is centred vertically; a wrapped text starts at the top of its rectangle,
  // as the target platform's text drawing does (its vertical centring ignores wrapped text).
  const int flags = static_cast<int>(alignment | (multiLine ? Qt::AlignTop : Qt::AlignVCenter)) |
                    (multiLine ? Qt::TextWordWrap : Qt::TextSingleLine);
  painter.drawText(rect, flags, text);
  painter.restore();
}
