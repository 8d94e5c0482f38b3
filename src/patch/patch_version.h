#pragma once
// A game version: major (16 bits), minor (16 bits) and build (32 bits) in one 64-bit value.
// Versions are ordered by the high 32 bits as a signed number, then the low 32 bits unsigned;
// 0 (0.0.0) stands for no known version.

#include <compare>
#include <cstdint>
#include <string>

struct PatchVersion {
  std::uint64_t value = 0;

  static constexpr PatchVersion Make(std::uint16_t major, std::uint16_t minor,
                                     std::uint32_t build) {
    return {(std::uint64_t{major} << 48) | (std::uint64_t{minor} << 32) | build};
  }
  constexpr std::int32_t high() const { return static_cast<std::int32_t>(value >> 32); }
  constexpr std::uint32_t build() const { return static_cast<std::uint32_t>(value); }
  // The next build of the same major and minor (the build wraps without carrying into minor).
  constexpr PatchVersion NextBuild() const {
    return {(value & 0xFFFFFFFF00000000ULL) | static_cast<std::uint32_t>(build() + 1)};
  }

  friend constexpr std::strong_ordering operator<=>(PatchVersion a, PatchVersion b) {
    if (a.high() != b.high()) return a.high() <=> b.high();
    return a.build() <=> b.build();
  }
  friend constexpr bool operator==(PatchVersion a, PatchVersion b) = default;
};

// "major.minor.build": major is the high half shifted right as a signed value, minor and build
// are printed signed (so large values show negative, as the identity files carry them).
std::string VersionText(PatchVersion version);

// The version label of the main window: "Ver : " and the text form.
std::wstring VersionLabel(PatchVersion version);
