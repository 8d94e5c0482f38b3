#pragma once

#include <cstdint>
#include <string>

// A byte count for status texts, in decimal units with one truncated decimal digit:
// below 100 "%dByte", below 100,000 "%d.%dKB", from there "%d.%dMB" (150 → "0.1KB").
std::wstring FormatByteSize(std::uint64_t byteCount);
