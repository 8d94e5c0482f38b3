#pragma once
// Text fields of the login server's packets: 8-bit, zero-terminated within a fixed-size field;
// bytes after the terminator carry no meaning.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// Writes `text` and its terminator; a text too long for the field is cut so that the terminator
// still fits.
inline void PutFieldText(std::span<std::uint8_t> field, std::string_view text) {
  const size_t n = std::min(text.size(), field.size() - 1);
  std::memcpy(field.data(), text.data(), n);
  field[n] = 0;
}

// Reads up to the terminator or the end of the field, never beyond.
inline std::string GetFieldText(std::span<const std::uint8_t> field) {
  const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
  return {field.begin(), end};
}
