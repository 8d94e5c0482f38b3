#pragma once
// The folder in the game folder where files fetched alone (members of version archives fetched
// with range requests) wait, checked, until all of them are there and each is renamed into its
// place: a cancelled or killed repair or catch-up finds what it fetched already and asks the
// server only for the rest, and no file of the game is replaced by anything but a whole checked
// file. Staged files are named by their SHA-256, so that a staged file stands for its content
// whatever name it is placed under, and a stale one is never taken for another.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "patch/member_stream.h"
#include "platform/folder_beneath.h"

class StagingFolder {
 public:
  // The folder ".patcher-fetch" in the game folder (the working directory), made when missing.
  StagingFolder();
  bool valid() const { return folder_.valid(); }

  // Whether a file of `size` bytes with this SHA-256 is staged (hashed to be sure: a staged file
  // damaged since is dropped).
  bool Has(const std::string& sha256, std::uint64_t size) const;

  // A file being fetched: written to "<sha256>.part", kept under "<sha256>" once complete.
  class Part {
   public:
    Part(const StagingFolder& staging, std::string sha256);
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    bool valid() const { return fd_ >= 0; }
    bool Write(std::string_view bytes);
    // Closes the file and gives it its final name; false when the system reports a failure.
    bool Keep();

   private:
    const StagingFolder& staging_;
    std::string sha256_;
    int fd_ = -1;
  };

  // Puts the staged file of `sha256` in place of `leaf` in the open folder `folder` (an entry of
  // the game folder, opened beneath it), with execute permission when `executable` or when the
  // file it replaces had it, as unpacking does. Unless `lastName`, a copy is put in place and
  // the staged file stays for the other names of the same content; the last name gets the staged
  // file itself. A file or a symbolic link in the way is replaced (never followed), an empty
  // folder removed; anything else fails, with the reason in `why`.
  bool Place(const std::string& sha256, int folder, const std::string& leaf, bool executable,
             bool lastName, std::string& why) const;

  // A file of the staging folder opened with `flags` (O_CREAT makes it with mode 0600), never
  // through a symbolic link; -1 when it cannot be. The caller closes it. For files that are
  // not whole staged files, such as a chunked copy being fetched ("<sha256>.zck").
  int Open(const std::string& name, int flags) const;
  void Remove(const std::string& name) const;

  // Removes the folder and everything staged in it.
  void Clear();
  // The same for a run that fetched whole archives after all: what an earlier, stopped fetch of
  // files left staged is not needed any more.
  static void Discard();
  // Whether the game folder holds a staging folder: a fetch of files was stopped before its end.
  static bool Exists();

 private:
  // Copies the staged file of `sha256` to a new file of the folder, made with `executeBits`.
  bool Copy(const std::string& sha256, mode_t executeBits, std::string& why) const;

  platform::FolderFd folder_;
};

// Reads `member` from `stream` (see ExtractMember) into a staged file of its content: kDone once it
// is staged under its SHA-256; a file that cannot be made or kept is kWriteFailed, with `why`.
MemberStreamResult StageMember(const StagingFolder& staging, ArchiveByteStream& stream,
                               const IndexedMember& member, std::string& why);

// The staging folder's name in the game folder.
inline constexpr std::string_view kStagingFolderName = ".patcher-fetch";
