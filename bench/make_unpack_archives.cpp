// Writes the version archives the unpacking benchmark applies: five zip archives of game-like
// files, half of them compressible (text built from a small vocabulary, which deflates to about a
// third), half random (which does not deflate at all), in a tree of folders. A share of the files
// appears again in a later archive, as files changed by consecutive versions do.
//
// Usage: make_unpack_archives OUTDIR [--full]
//   default: 600 files, about 70 MB unpacked from 50 MB of archives
//   --full:  3,000 files, about 320 MB unpacked from 220 MB of archives

#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kArchives = 5;
constexpr const char* kFolders[] = {"Data/Maps/Zone01/",
                                    "Data/Maps/Zone02/",
                                    "Data/Maps/Zone03/",
                                    "Data/Textures/Terrain/",
                                    "Data/Textures/Actors/",
                                    "Data/Sound/",
                                    "Data/Script/",
                                    "res/ui/",
                                    "system/",
                                    "system/lang/"};

struct Plan {
  int files;
  std::uint64_t unpackedBytes;
};

class Content {
 public:
  Content() : engine_(20240611) {
    for (int i = 0; i < 1000; ++i) {
      std::string word;
      const int length = 3 + static_cast<int>(engine_() % 8);
      for (int c = 0; c < length; ++c) word += static_cast<char>('a' + engine_() % 26);
      words_.push_back(word);
    }
  }

  std::string Compressible(size_t size) {
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
      text += words_[engine_() % words_.size()];
      text += engine_() % 9 == 0 ? "\n" : " ";
      if (engine_() % 5 == 0) text += std::to_string(engine_() % 100000) + ' ';
    }
    text.resize(size);
    return text;
  }

  std::string Random(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
      const std::uint64_t r = engine_();
      for (size_t b = 0; b < 8 && i + b < size; ++b) bytes[i + b] = static_cast<char>(r >> (8 * b));
    }
    return bytes;
  }

  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
  std::vector<std::string> words_;
};

// Sizes spread like a game's files: many small ones, a few large ones; they add up to `total`.
std::vector<size_t> FileSizes(const Plan& plan, std::mt19937_64& engine) {
  std::exponential_distribution<double> spread(1.0);
  std::vector<double> weights;
  double sum = 0;
  for (int i = 0; i < plan.files; ++i) {
    const double w = 0.02 + spread(engine) * spread(engine);
    weights.push_back(w);
    sum += w;
  }
  std::vector<size_t> sizes;
  sizes.reserve(weights.size());
  for (double w : weights)
    sizes.push_back(static_cast<size_t>(w / sum * static_cast<double>(plan.unpackedBytes)));
  return sizes;
}

bool AddFile(zipFile zip, const std::string& name, const std::string& data) {
  zip_fileinfo info{};
  return zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                               Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
         zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size())) == ZIP_OK &&
         zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [--full]\n", argv[0]);
    return 64;
  }
  const bool full = argc > 2 && std::string_view(argv[2]) == "--full";
  const Plan plan = full ? Plan{3000, 290'000'000} : Plan{600, 64'000'000};
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);

  Content content;
  const std::vector<size_t> sizes = FileSizes(plan, content.engine());
  std::vector<zipFile> zips;
  for (int a = 1; a <= kArchives; ++a) {
    const auto path = out / ("GameData-" + std::to_string(a) + ".zip");
    zips.push_back(zipOpen64(path.c_str(), APPEND_STATUS_CREATE));
    if (zips.back() == nullptr) return 1;
  }
  constexpr size_t kFolderCount = sizeof kFolders / sizeof kFolders[0];
  std::uint64_t members = 0;
  std::uint64_t unpacked = 0;
  for (int i = 0; i < plan.files; ++i) {
    const std::string name = std::string(kFolders[static_cast<size_t>(i) % kFolderCount]) + "file" +
                             std::to_string(i) + (i % 2 == 0 ? ".txt" : ".bin");
    const size_t size = sizes[static_cast<size_t>(i)];
    const std::string data = i % 2 == 0 ? content.Compressible(size) : content.Random(size);
    const int archive = i % kArchives;
    if (!AddFile(zips[static_cast<size_t>(archive)], name, data)) return 1;
    members += 1;
    unpacked += data.size();
    // One file in ten changes again in the next version.
    if (i % 10 == 3 && archive + 1 < kArchives) {
      if (!AddFile(zips[static_cast<size_t>(archive) + 1], name, data)) return 1;
      members += 1;
      unpacked += data.size();
    }
  }
  for (zipFile zip : zips)
    if (zipClose(zip, nullptr) != ZIP_OK) return 1;
  std::printf("%d archives: %llu members, %llu bytes unpacked\n", kArchives,
              static_cast<unsigned long long>(members), static_cast<unsigned long long>(unpacked));
  return 0;
}
