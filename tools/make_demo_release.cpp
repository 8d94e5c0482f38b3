// make-demo-release: writes a release as operators publish it, for the demo and the pipeline
// benchmark. Under OUT/kv/ (the check server): "patch.id", "start.id", "patcher.id" (the digest
// of the patcher given) and the settings file; under OUT/patch/1.0.N/ (the patch server):
// "GameData.zip" of version N. Archives hold game-like files, half compressible text, half
// random bytes; the same options always give the same bytes.
//
// With --trees, the game's folder at every version instead, for patcher-publish to publish:
// OUT/1.0.0/ (empty) to OUT/1.0.N/, each holding what the one before holds and version N's files.
//
// usage: make-demo-release OUT --patcher EXECUTABLE [--builds N] [--files F] [--file-size BYTES]
//        make-demo-release OUT --trees [--builds N] [--files F] [--file-size BYTES]

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "patch/patcher_identity.h"
#include "publish/archive_writer.h"

namespace fs = std::filesystem;
using publish::ZipMember;

namespace {

struct Options {
  fs::path out;
  fs::path patcher;
  bool trees = false;
  int builds = 3;
  int files = 40;
  std::size_t fileSize = 100'000;
};

constexpr const char* kFolders[] = {"Data/Maps/", "Data/Textures/", "Data/Sound/", "system/",
                                    "res/ui/"};

std::string Compressible(std::mt19937& random, std::size_t size) {
  static const char* kWords[] = {"terrain ", "actor ", "quest ", "zone ", "spawn ", "light ",
                                 "mesh ",    "sound ", "npc ",   "item ", "\n"};
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) text += kWords[random() % std::size(kWords)];
  text.resize(size);
  return text;
}

std::string Random(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Parse(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.out = argv[1];
  for (int i = 2; i < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--trees") {
      options.trees = true;
      --i;
      continue;
    }
    if (i + 1 == argc) return false;
    const std::string value = argv[i + 1];
    if (key == "--patcher") {
      options.patcher = value;
    } else if (key == "--builds") {
      options.builds = std::stoi(value);
    } else if (key == "--files") {
      options.files = std::stoi(value);
    } else if (key == "--file-size") {
      options.fileSize = std::stoul(value);
    } else {
      return false;
    }
  }
  return options.patcher.empty() == options.trees && options.builds > 0 && options.files > 0;
}

// Version `build`'s files: its version text and `files` game-like files.
std::vector<ZipMember> VersionFiles(const Options& options, int build, std::mt19937& random) {
  std::vector<ZipMember> members;
  members.push_back({"version.txt", "1.0." + std::to_string(build)});
  for (int file = 0; file < options.files; ++file) {
    const char* folder = kFolders[file % std::size(kFolders)];
    const std::size_t size = options.fileSize / 2 + random() % (options.fileSize + 1);
    const bool compressible = file % 2 == 0;
    members.push_back({std::string(folder) + "file" + std::to_string(build) + "_" +
                           std::to_string(file) + (compressible ? ".txt" : ".bin"),
                       compressible ? Compressible(random, size) : Random(random, size),
                       static_cast<std::uint16_t>(compressible ? 8 : 0)});
  }
  return members;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::cerr << "usage: make-demo-release OUT --patcher EXECUTABLE [--builds N] [--files F] "
                 "[--file-size BYTES]\n"
                 "       make-demo-release OUT --trees [--builds N] [--files F] "
                 "[--file-size BYTES]\n";
    return 64;
  }
  const std::string last = "1.0." + std::to_string(options.builds);
  std::mt19937 random(20261212);
  if (options.trees) {
    fs::create_directories(options.out / "1.0.0");
    for (int build = 1; build <= options.builds; ++build) {
      const fs::path tree = options.out / ("1.0." + std::to_string(build));
      fs::copy(options.out / ("1.0." + std::to_string(build - 1)), tree,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      for (const ZipMember& file : VersionFiles(options, build, random)) {
        Write(tree / file.name, file.data);
      }
    }
    std::cout << "game trees 1.0.0 to " << last << " written to " << options.out.string() << "\n";
    return 0;
  }
  const auto digest = FileMd5Hex(options.patcher);
  if (!digest) {
    std::cerr << "make-demo-release: cannot read " << options.patcher << "\n";
    return 66;
  }
  Write(options.out / "kv/patch.id", last);
  Write(options.out / "kv/start.id", "1.0.0");
  Write(options.out / "kv/patcher.id", *digest);
  Write(options.out / "kv/PatcherConfig.ini",
        "[CONFIG_VER]\r\nMINIMUM_MAJOR = 1\r\nMINIMUM_MINOR = 2\r\nMINIMUM_TINY = 3\r\n");
  for (int build = 1; build <= options.builds; ++build) {
    Write(options.out / "patch" / ("1.0." + std::to_string(build)) / "GameData.zip",
          publish::BuildZipArchive(VersionFiles(options, build, random)));
  }
  std::cout << "release 1.0.0 to " << last << " written to " << options.out.string() << "\n";
  return 0;
}
