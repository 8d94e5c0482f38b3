/*
 * Truncates instead of rounding: 99,999 gives "99.9KB", and 1,500,000 gives "1.5MB" (1,500,000 /
 * 1,000,000 = 1, then 500,000 / 100,000 = 5).
 */
#include "common/messages/byte_size.h"

#include <string>

std::wstring FormatByteSize(std::uint64_t n) {
  if (n < 100) return std::to_wstring(n) + L"Byte";
  if (n < 100'000)
    return std::to_wstring(n / 1000) + L"." + std::to_wstring(n % 1000 / 100) + L"KB";
  return std::to_wstring(n / 1'000'000) + L"." + std::to_wstring(n % 1'000'000 / 100'000) + L"MB";
}
