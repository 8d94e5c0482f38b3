#pragma once
// Where the members of an archive land in the game folder (the working directory). Names are
// matched against what exists without regard to ASCII letter case, as the target system does:
// "Data/x" lands in an existing "data/" folder and replaces an existing "X". An exact match wins;
// among several matches the first in byte order does (as platform::ResolvePath decides).
//
// Every folder is opened beneath the game folder (platform::OpenFolderBeneath), so that a
// symbolic link planted in the game folder cannot lead a member out of it; files are then made
// relative to the folder's descriptor.
//
// Each folder is resolved and listed once per object, so that a folder of thousands of files is
// not read again for every new file in it. One object serves one archive: changes made by others
// meanwhile are not seen.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/folder_beneath.h"

class GameFolderIndex {
  struct Listing;

 public:
  struct Folder {
    std::filesystem::path path;  // relative to the game folder; empty for the game folder itself
    platform::FolderFd fd;
    Listing* listing = nullptr;  // shared by the spellings of one folder
  };
  struct FileEntry {
    const std::string& name;  // as it is to be written; kept as long as the index
    bool listed;              // whether the folder held it when it was first listed
  };

  GameFolderIndex();

  // The folder named by `utf8Folder` (a member's folder part; empty for the game folder itself),
  // created with its missing parents unless `create` is false: the current directory is never
  // changed. Null when it cannot be created (a file is in the way), does not exist (without
  // `create`) or would lie outside the game folder. The pointer stays valid for the object's life.
  const Folder* Find(std::string_view utf8Folder, bool create = true);

  // The name of file `leaf` in `folder` as it is to be written: a name met for the first time is
  // remembered as it is written, so that later members that differ only in case meet the same
  // file (and the same `name` object: its address tells a file from the others). Whether the
  // folder held it tells the writer if there is an old file to remove.
  FileEntry FileName(const Folder& folder, std::string_view leaf);

 private:
  struct Listing {
    std::unordered_map<std::string, bool> exact;  // name → read from the folder (or added)
    std::unordered_map<std::string, std::string> folded;  // lower case → first in byte order
    const std::string& Add(std::string name, std::string foldedName, bool listed);
  };
  Listing& ListingOf(const std::filesystem::path& folder);

  platform::FolderFd root_;
  // By the member's spelling; the pointers handed out stay valid.
  std::unordered_map<std::string, std::unique_ptr<Folder>> folders_;
  std::unordered_map<std::string, Listing> listings_;  // by resolved folder
};
