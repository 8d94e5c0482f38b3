#pragma once
// The owner of a plain file descriptor: closed with the object (-1 owns nothing).

#include <unistd.h>

namespace platform {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace platform
