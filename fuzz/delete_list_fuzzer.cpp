// ApplyDeleteList on the check server's "delete.txt" (at most the 16 MiB the Start action reads)
// in a game folder of its own, beside a sibling folder that holds the same names. Every run
// starts from the same small game tree; whatever the list says, the sibling and the root must
// stay as they were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "launch/delete_list.h"

namespace {

namespace fs = std::filesystem;

// Larger lists only slow the search: each line stands on its own.
constexpr std::size_t kMaxListBytes = 256 * 1024;

// The tree made in both folders: files, an empty folder, a folder with files.
const std::vector<std::string_view> kFiles = {
    "Game.log",   "patch.id",  "system/korvantis.exe", "system/old.log", "Res/skin.dat",
    "logs/a.log", "logs/b.txt"};
const std::vector<std::string_view> kFolders = {"system", "Res", "logs", "empty"};

void MakeTree(const fs::path& folder) {
  fs::create_directories(folder);
  for (const auto name : kFolders) fs::create_directories(folder / name);
  for (const auto name : kFiles) std::ofstream(folder / name) << "x";
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(entry.path().lexically_relative(folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct Workplace {
  fuzzing::ScratchFolder root;
  fs::path game = root.path() / "game";
  fs::path sibling = root.path() / "game2";  // shares the game folder's name as a prefix
  std::vector<std::string> gameListing;
  std::vector<std::string> siblingListing;
  std::vector<std::string> rootListing;

  Workplace() {
    MakeTree(game);
    MakeTree(sibling);
    std::ofstream(root.path() / "Game.log") << "x";
    gameListing = Listing(game);
    siblingListing = Listing(sibling);
    rootListing = TopLevel();
  }
  std::vector<std::string> TopLevel() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

Workplace& Place() {
  static Workplace place;
  return place;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  Place();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxListBytes) return 0;
  Workplace& place = Place();
  ApplyDeleteList({reinterpret_cast<const char*>(data), size}, place.game);
  fuzzing::Require(Listing(place.sibling) == place.siblingListing,
                   "nothing beside the game folder is touched");
  fuzzing::Require(place.TopLevel() == place.rootListing,
                   "nothing in the folder above the game folder is touched");
  if (Listing(place.game) != place.gameListing) {
    fs::remove_all(place.game);
    MakeTree(place.game);
  }
  return 0;
}
