/*
 * Writes a publication's files under hidden temporary names next to their targets and renames them
 * all in Commit. Stage creates and registers each temporary file, StageBytes and StageCopy fill
 * and fsync it, and Unstage drops one. The destructor deletes whatever is still registered unless
 * Commit got through all its renames.
 */
#include "publish/staged_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/files.h"
#include "publish/publish_error.h"

namespace fs = std::filesystem;

namespace publish {
namespace {

[[noreturn]] void CannotWrite(const fs::path& path) {
  throw PublishError(kExitCannotWrite, "cannot write " + path.string());
}

// Opens the finished file again just to fsync it, so its content is on the disk before Commit's
// rename makes it visible; the descriptor is closed whether or not the sync worked.
void SyncFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (!synced) CannotWrite(path);
}

}  // namespace

StagedFiles::~StagedFiles() {
  if (committed_) return;
  std::error_code ignored;
  for (const Entry& entry : entries_) fs::remove(entry.temporary, ignored);
}

fs::path StagedFiles::Stage(const fs::path& target) {
  // Hidden and marked, so that a listing or a crash leaves nothing a client would ask for.
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".publishing-XXXXXX")).string();
  // mkstemp replaces the six X's in place, so "kv/patch.id" gives "kv/.patch.id.publishing-" plus
  // six random characters, and it creates the file with mode 0600, hence the fchmod.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) CannotWrite(target);
  const bool readable = ::fchmod(fd, 0644) == 0;
  ::close(fd);
  // Recorded before the permission check can throw, so the destructor still removes the file after
  // that failure.
  entries_.push_back({pattern, target});
  if (!readable) CannotWrite(target);
  return pattern;
}

fs::path StagedFiles::StageBytes(const fs::path& target, std::string_view bytes) {
  const fs::path temporary = Stage(target);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) CannotWrite(target);
  }
  SyncFile(temporary);
  return temporary;
}

void StagedFiles::Unstage(const fs::path& temporary) {
  std::error_code ignored;
  fs::remove(temporary, ignored);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.temporary == temporary; });
}

fs::path StagedFiles::StageCopy(const fs::path& target, const fs::path& source) {
  const fs::path temporary = Stage(target);
  std::ifstream in(source, std::ios::binary);
  // The temporary file is already registered, so after this throw the destructor removes it.
  if (!in) throw PublishError(kExitNoInput, "cannot read " + source.string());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    if (in.bad() || !out.flush()) CannotWrite(target);
  }
  SyncFile(temporary);
  return temporary;
}

void StagedFiles::Commit() {
  std::set<fs::path> folders;
  for (const Entry& entry : entries_) {
    std::error_code error;
    fs::rename(entry.temporary, entry.target, error);
    if (error) CannotWrite(entry.target);
    folders.insert(entry.target.parent_path());
  }
  // Set only once every rename has succeeded; a failing folder sync after this point leaves the
  // renamed files in place, and the destructor then deletes nothing.
  committed_ = true;
  for (const fs::path& folder : folders) {
    if (!platform::SyncFileSystem(folder)) CannotWrite(folder);
  }
}

}  // namespace publish
