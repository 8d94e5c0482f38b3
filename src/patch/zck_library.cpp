#include "patch/zck_library.h"

#include <cstdlib>
#include <cstring>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool AppendChunkDigest(char* text, std::string& digests) {
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  if (text == nullptr || std::strlen(text) != 2 * kChunkDigestBytes) return false;
  std::string bytes;
  for (std::size_t i = 0; i < kChunkDigestBytes; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high << 4 | low);
  }
  digests += bytes;
  return true;
}
