/*
 * Formats a PatchVersion as the dotted "major.minor.build" text and as the main window's label.
 */
#include "patch/patch_version.h"

std::string VersionText(PatchVersion version) {
  const std::int32_t high = version.high();
  const std::int32_t major = high >> 16;
  // The cast makes minor 0xFFFF print as -1, and the signed shift above makes major 0x8000 print
  // as -32768.
  const auto minor = static_cast<std::int16_t>(high & 0xFFFF);
  const auto build = static_cast<std::int32_t>(version.build());
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
}

std::wstring VersionLabel(PatchVersion version) {
  const std::string text = VersionText(version);
  return L"Ver : " + std::wstring(text.begin(), text.end());
}
