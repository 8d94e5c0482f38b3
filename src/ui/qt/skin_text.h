#pragma once
// The skin's fonts and texts on Qt: font files installed from the archive's bytes, layout fonts
// sized by their cell height, and the text drawing of the skinned windows.

#include <QFont>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "ui/skin_font.h"

class QColor;
class QPainter;
class QRect;

// Installs the font files for this process (each file name once per run; files Qt refuses are
// skipped). They stay installed until RemoveInstalledFonts.
void InstallFontFiles(const std::vector<FontFile>& files);
void RemoveInstalledFonts();

// The font of `request`, with the pixel size at which its ascent plus descent equals
// `request.height` (or comes closest to it from below). A height of 0 leaves Qt's default size;
// a negative height is the size of the em square.
QFont SkinQFont(const SkinFontRequest& request);
// The font of layout font `fontId`; nothing when the font table has no such ID.
std::optional<QFont> LayoutFont(int fontId);

// The platform's horizontal text-drawing bits (0 left, 1 centre, 2 right) as a Qt alignment.
Qt::Alignment AlignmentFromTextBits(int bits);

// DrawSkinText: `text` in `rect` with `alignment`, vertically centred, on one line or, with
// `multiLine`, word-wrapped. With a layout font for `fontId` the text is drawn in it, otherwise
// in the painter's current font.
void DrawSkinText(QPainter& painter, int fontId, Qt::Alignment alignment, const QString& text,
                  const QRect& rect, const QColor& colour, bool multiLine);

inline QString ToQString(const std::wstring& text) {
  return QString::fromStdWString(text);
}
