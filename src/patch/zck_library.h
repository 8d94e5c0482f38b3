#pragma once
// libzck's header for C++ (it declares its functions without C linkage of their own), and owners
// of its context and of the descriptors it reads or writes.

#include <unistd.h>

#include <memory>
#include <string>

extern "C" {
#include <zck.h>
}

struct ZckFree {
  void operator()(zckCtx* zck) const { zck_free(&zck); }
};

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Chunks are matched by SHA-256.
inline constexpr std::size_t kChunkDigestBytes = 32;

// Appends the digest libzck gave as hexadecimal text (and frees the text) to `digests` as
// kChunkDigestBytes bytes; false, appending nothing, when it is not a SHA-256 digest.
bool AppendChunkDigest(char* text, std::string& digests);
