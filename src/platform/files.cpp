/*
 * Resolves paths against the disk one component at a time, looking up case-insensitively only the
 * components whose exact spelling is missing. It replaces files by way of mkstemp temporary files
 * beside the target, which a rename puts in place. StagedFile owns the temporary name until Commit
 * clears it, and RemoveStagedLeftovers recognises exactly the names StagedFile::Write generates.
 * FileSystemSync holds a folder descriptor from construction onward, so syncfs can report the
 * write-back errors that happened since then.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    // Empty components (from "//" or a leading separator) and "." are dropped, but ".." is kept;
    // "a\./b//c" gives a, b, c.
    if (c == '/' || c == '\\') {
      if (!current.empty() && current != ".") parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty() && current != ".") parts.push_back(current);
  return parts;
}

// The entry of `folder` whose name equals `name` ignoring ASCII case, if any.
std::optional<std::string> FindIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  std::optional<std::string> best;
  // An empty folder means the current directory. A listing error ends the loop and keeps whatever
  // match was found so far.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    // The smallest name in byte order is kept, so the result does not depend on the order of the
    // listing.
    if (EqualsIgnoreAsciiCase(candidate, name) && (!best || candidate < *best)) best = candidate;
  }
  return best;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// `path` resolved component by component, appended to `result`; entries are looked up in
// `base` / `result`.
fs::path ResolveComponents(const fs::path& base, fs::path result, std::string_view path) {
  // Once a component matches nothing, nothing below it can exist, so later components skip the
  // lookup and are kept as written.
  bool searching = true;
  for (const std::string& part : SplitComponents(path)) {
    fs::path exact = result / part;
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, so it is not traded for a
    // case-insensitive match; ".." is never looked up.
    if (searching && part != ".." && !fs::exists(fs::symlink_status(base / exact, ec))) {
      if (auto match = FindIgnoringCase(base / result, part)) {
        result /= *match;
        continue;
      }
      searching = false;
    }
    result = std::move(exact);
  }
  return result;
}

}  // namespace

fs::path ResolvePath(std::string_view utf8Path) {
  const bool absolute = !utf8Path.empty() && (utf8Path[0] == '/' || utf8Path[0] == '\\');
  // An absolute path starts from "/", and its leading separator then produces an empty component
  // that is dropped.
  return ResolveComponents({}, absolute ? fs::path("/") : fs::path(), utf8Path);
}

fs::path ResolvePathIn(const fs::path& folder, std::string_view utf8Relative) {
  return ResolveComponents(folder, {}, utf8Relative);
}

fs::path ResolvePath(std::wstring_view path) {
  return ResolvePath(WideToUtf8(path));
}

bool FileExists(std::wstring_view path) {
  std::error_code ec;
  const auto status = fs::status(ResolvePath(path), ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

std::optional<std::string> ReadFileBytes(const fs::path& path, std::uintmax_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the size cannot be found, and that case is refused here too.
  if (size < 0 || static_cast<std::uintmax_t>(size) > maxBytes) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), size)) return std::nullopt;
  return bytes;
}

std::optional<StagedFile> StagedFile::Write(const fs::path& target, std::string_view bytes,
                                            bool flush) {
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary file goes in the target's folder so the later rename stays on one file system;
  // mkstemp rewrites the X's in place, hence the mutable buffer.
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::nullopt;
  ::fchmod(fd, 0644);
  // fsync runs only with flush, so a caller that syncs the whole file system later skips it.
  const bool written = WriteAll(fd, bytes) && (!flush || ::fsync(fd) == 0);
  const bool closed = ::close(fd) == 0;
  // On any failure the temporary is unlinked, so no half-written file is left for
  // RemoveStagedLeftovers.
  if (!written || !closed) {
    ::unlink(pattern.c_str());
    return std::nullopt;
  }
  return StagedFile(target, pattern);
}

void RemoveStagedLeftovers(const fs::path& folder, std::initializer_list<std::string_view> names) {
  // "." + name + "." + the six letters or digits mkstemp puts in place of "XXXXXX".
  constexpr size_t kUnique = 6;
  // For ".patch_mn.id.a1B2c3", the leading dot, the dot before the last six characters and the six
  // letters or digits all pass, and "patch_mn.id" is compared with names. The shortest accepted
  // name has two dots and six characters.
  auto isStagedName = [&](std::string_view file) {
    if (file.size() < 2 + kUnique || file.front() != '.' || file[file.size() - kUnique - 1] != '.')
      return false;
    const std::string_view unique = file.substr(file.size() - kUnique);
    if (!std::all_of(unique.begin(), unique.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        }))
      return false;
    const std::string_view name = file.substr(1, file.size() - kUnique - 2);
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return EqualsIgnoreAsciiCase(n, name); });
  };
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && isStagedName(it->path().filename().string())) {
      RemoveFile(it->path());
    }
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})) {}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool StagedFile::Commit() {
  // On failure the temporary name is kept, so the destructor still removes the file.
  if (temporary_.empty() || ::rename(temporary_.c_str(), target_.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

bool WriteFileAtomically(const fs::path& target, std::string_view bytes) {
  auto staged = StagedFile::Write(target, bytes, /*flush=*/true);
  if (!staged || !staged->Commit()) return false;
  // Make the rename itself durable, so a power cut cannot bring the old file back.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // When the folder cannot be opened, the rename has still happened and true is returned.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::uint64_t> FreeSpace(const fs::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail counts the blocks free to unprivileged processes, in units of f_frsize.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool SyncFileSystem(const fs::path& folder) {
  return FileSystemSync(folder).Sync();
}

FileSystemSync::FileSystemSync(const fs::path& folder)
    : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
      openError_(fd_ < 0 ? errno : 0) {}

FileSystemSync::~FileSystemSync() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSystemSync::Sync() {
  if (fd_ < 0) {
    errno = openError_;
    return false;
  }
  return ::syncfs(fd_) == 0;
}

bool RemoveFile(const fs::path& path) {
  std::error_code ec;
  // fs::remove reports no error for a missing file, which is what makes a missing file count as
  // success.
  fs::remove(path, ec);
  return !ec;
}

}  // namespace platform
