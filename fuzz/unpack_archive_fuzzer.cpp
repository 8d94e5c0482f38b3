// UnpackArchive on a downloaded version archive whose bytes the input gives, in a game folder of
// its own below a scratch root. Whatever the archive holds, nothing may appear in the root beside
// the game folder. Each run starts from an empty game folder.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/patch_process.h"
#include "fuzz_support.h"
#include "patch/unpack_archive.h"

namespace {

namespace fs = std::filesystem;

// What the download pipeline hands the unpacker: the archive beside the game's files, and the
// size of each worker's read buffer.
constexpr const char* kArchiveName = "1-00000001.ftp";
constexpr std::size_t kBufferBytes = 1024 * 1024;
// Archives are downloaded whole; larger inputs only slow the search.
constexpr std::size_t kMaxArchiveBytes = 4 * 1024 * 1024;

struct Workplace {
  fuzzing::ScratchFolder root;
  fs::path game = root.path() / "game";
  fuzzing::QuietUiHost host;
  CPatchProcess app{host};

  Workplace() {
    fs::create_directory(game);
    // The unpacker works in the game folder, which the patcher makes its working directory.
    fs::current_path(game);
  }
};

Workplace& Place() {
  static Workplace place;
  return place;
}

bool OnlyTheGameFolderInRoot(const Workplace& place) {
  for (const auto& entry : fs::directory_iterator(place.root.path())) {
    if (entry.path().filename() != "game") return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::QuietTraces();
  Place();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxArchiveBytes) return 0;
  Workplace& place = Place();
  {
    std::ofstream out(place.game / kArchiveName, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bool resourceFlag = false;
  place.app.cancelRequested = false;
  (void)UnpackArchive(place.app, kArchiveName, size, kBufferBytes, resourceFlag);
  fuzzing::Require(OnlyTheGameFolderInRoot(place), "nothing is written beside the game folder");
  fuzzing::EmptyFolder(place.game);
  return 0;
}
