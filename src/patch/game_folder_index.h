#pragma once
// Where the members of an archive land in the game folder (the working directory). Names are
// matched against what exists without regard to ASCII letter case, as the target system does:
// "Data/x" lands in an existing "data/" folder and replaces an existing "X". An exact match wins;
// among several matches the first in byte order does (as platform::ResolvePath decides).
//
// Each folder is resolved and listed once per object, so that a folder of thousands of files is
// not read again for every new file in it. One object serves one archive: changes made by others
// meanwhile are not seen.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

class GameFolderIndex {
 public:
  // The folder named by `utf8Folder` (a member's folder part), created with its missing parents,
  // by path: the current directory is never changed. Null when it cannot be created (a file is in
  // the way). The pointer stays valid for the object's life.
  const std::filesystem::path* Folder(std::string_view utf8Folder);

  // The path of file `leaf` in `folder` (a path Folder returned, or the empty path for the game
  // folder itself). A name met for the first time is remembered as it is written, so that later
  // members that differ only in case meet the same file.
  std::filesystem::path File(const std::filesystem::path& folder, std::string_view leaf);

 private:
  struct Listing {
    std::unordered_set<std::string> exact;
    std::unordered_map<std::string, std::string> folded;  // lower case → first in byte order
    void Add(const std::string& name);
  };
  Listing& ListingOf(const std::filesystem::path& folder);

  std::unordered_map<std::string, std::filesystem::path> folders_;  // by the member's spelling
  std::unordered_map<std::string, Listing> listings_;               // by resolved folder
};
