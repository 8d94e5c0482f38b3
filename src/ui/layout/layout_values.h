#pragma once
// How layout attribute texts become values.

#include <cstdint>
#include <string>
#include <string_view>

namespace layout {

// Longest text kept from one attribute, in characters (bytes for 8-bit texts).
inline constexpr std::size_t kMaxTextLength = 511;

// Positions and sizes of layout elements are brought into range when read: far beyond any window
// (a window is as large as its background image, at most 4096 pixels a side), and small enough
// that the drawing code's sums (x + w) and pixel counts (w × h × 4 bytes) stay within int.
// Positions may be negative: an element may start left of or above the window.
inline constexpr int kMaxCoordinate = 16384;

// Font sizes (negative: a character height, as the target platform reads them) stay within this
// many pixels: a glyph that large is already drawn into a buffer of 4 MiB.
inline constexpr int kMaxFontSize = 1024;

// An optionally signed decimal number at the start of the text, after blanks; 0 when there is
// none. Numbers beyond the int range saturate.
int ParseInt(std::string_view text);

// ParseInt clamped to -kMaxCoordinate to kMaxCoordinate (X, Y and offsets such as PX, PY).
int ParsePosition(std::string_view text);
// ParseInt clamped to 0 to kMaxCoordinate (W, H); a negative size becomes 0.
int ParseSize(std::string_view text);

// Hexadecimal 0xRRGGBB, with or without "0x", as the platform colour value 0x00BBGGRR (the
// lowest and the third byte swapped). 0 (black) when unreadable; more than 32 bits saturate.
std::uint32_t ParseColor(std::string_view text);

// True when the text begins with "t" or "T".
bool ParseFlag(std::string_view text);

// UTF-8 text as a wide string, cut at kMaxTextLength characters.
std::wstring ParseText(std::string_view utf8);
// 8-bit text kept as it is, cut at kMaxTextLength bytes.
std::string ParseNarrowText(std::string_view text);

}  // namespace layout
