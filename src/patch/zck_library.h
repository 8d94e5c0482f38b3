#pragma once
// libzck's header for C++ (it declares its functions without C linkage of their own), the owner
// of its context, and the digests it hands out.

#include <memory>
#include <string>

extern "C" {
#include <zck.h>
}

struct ZckFree {
  void operator()(zckCtx* zck) const { zck_free(&zck); }
};

// Chunks are matched by SHA-256.
inline constexpr std::size_t kChunkDigestBytes = 32;

// Appends the digest libzck gave as hexadecimal text (and frees the text) to `digests` as
// kChunkDigestBytes bytes; false, appending nothing, when it is not a SHA-256 digest.
bool AppendChunkDigest(char* text, std::string& digests);
