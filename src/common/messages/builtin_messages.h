#pragma once

#include <array>
#include <string>

// The English texts every message number falls back to, 0 to 62.
inline constexpr int kMessageCount = 64;
const std::array<std::wstring, kMessageCount>& BuiltInMessages();
