/*
 * Holds a non-blocking exclusive flock on the web root folder's descriptor for the object's
 * lifetime, and closing that descriptor in the destructor releases the lock.
 */
#include "publish/publication_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "publish/publish_error.h"

namespace publish {

PublicationLock::PublicationLock(const std::filesystem::path& webRoot) {
  fd_ = ::open(webRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) throw PublishError(kExitNoInput, "cannot open the web root " + webRoot.string());
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close can change it, so a held lock and other failures get different
    // exit codes.
    const int error = errno;
    ::close(fd_);
    if (error == EWOULDBLOCK) {
      throw PublishError(kExitBusy, "another publication into " + webRoot.string() +
                                        " is running; try again when it has ended");
    }
    throw PublishError(kExitCannotWrite, "cannot lock the web root " + webRoot.string());
  }
}

PublicationLock::~PublicationLock() {
  ::close(fd_);
}

}  // namespace publish
