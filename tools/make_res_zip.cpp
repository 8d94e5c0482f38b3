// make-res-zip OUTPUT FOLDER: packs the regular files directly inside FOLDER into the zip
// archive OUTPUT, sorted by name, deflated, with fixed time stamps, so that the same folder always
// gives the same bytes. The build runs it on src/res to make res.zip.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "publish/archive_writer.h"

namespace fs = std::filesystem;
using publish::ZipMember;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make-res-zip OUTPUT FOLDER\n";
    return 64;
  }
  std::vector<ZipMember> members;
  for (const fs::directory_entry& entry : fs::directory_iterator(argv[2])) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) {
      std::cerr << "make-res-zip: cannot read " << entry.path() << "\n";
      return 1;
    }
    members.push_back({entry.path().filename().string(),
                       {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
  }
  std::sort(members.begin(), members.end(),
            [](const ZipMember& a, const ZipMember& b) { return a.name < b.name; });

  const fs::path output = argv[1];
  const fs::path temporary = output.string() + ".tmp";
  try {
    publish::WriteZipArchive(temporary, members);
  } catch (const publish::ArchiveWriteError& e) {
    std::cerr << "make-res-zip: " << e.what() << "\n";
    return 1;
  }
  fs::rename(temporary, output);
  return 0;
}
