#pragma once
// libzck's header for C++ (it declares its functions without C linkage of their own), and owners
// of its context and of the descriptors it reads or writes.

#include <unistd.h>

#include <memory>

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
