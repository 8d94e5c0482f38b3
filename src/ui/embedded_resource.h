#pragma once
// The resource archive linked into the executable at build time. Executables that show the skin
// link the object made from src/res (see src/ui/CMakeLists.txt); in any other executable the
// archive is absent, as a missing resource would be.

#include <span>

// The archive's bytes; empty when the executable carries none.
std::span<const char> EmbeddedResourceArchive();
