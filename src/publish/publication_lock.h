#pragma once
// Keeps two publications into one web root apart: each would sign its manifest over the other's
// files. The lock is the web root folder's own (flock), so nothing is left behind when a
// publisher is killed.

#include <filesystem>

namespace publish {

class PublicationLock {
 public:
  // Throws PublishError (kExitBusy) when another publication holds the web root, or
  // (kExitNoInput) when the folder cannot be opened.
  explicit PublicationLock(const std::filesystem::path& webRoot);
  ~PublicationLock();
  PublicationLock(const PublicationLock&) = delete;
  PublicationLock& operator=(const PublicationLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace publish
