/*
 * Turns libzck's hexadecimal chunk digest into raw bytes, and the owning pointer frees the text on
 * every return path.
 */
#include "patch/zck_library.h"

#include <cstdlib>

#include "platform/digest.h"

bool AppendChunkDigest(char* text, std::string& digests) {
  const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  if (text == nullptr) return false;
  const auto bytes = platform::BytesFromHex(text);
  if (!bytes || bytes->size() != kChunkDigestBytes) return false;
  digests += *bytes;
  return true;
}
