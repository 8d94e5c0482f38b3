#pragma once
// The resource archive linked into the executable at build time. Executables that show the skin
// link the object made from src/res (see src/ui/CMakeLists.txt); in any other executable the
// archive is absent, as a missing resource would be.

#include <span>
#include <string_view>

// The section of the executable file that holds the archive (read by patcher-publish, which
// checks the release keys of a patcher it publishes).
inline constexpr std::string_view kEmbeddedResourceSection = ".korvantis_res";

// The archive's bytes; empty when the executable carries none.
std::span<const char> EmbeddedResourceArchive();
