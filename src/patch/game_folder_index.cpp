#include "patch/game_folder_index.h"

#include <system_error>
#include <utility>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace

void GameFolderIndex::Listing::Add(const std::string& name) {
  exact.insert(name);
  auto [it, inserted] = folded.try_emplace(FoldCase(name), name);
  if (!inserted && name < it->second) it->second = name;
}

GameFolderIndex::GameFolderIndex() : root_(platform::OpenRootFolder(".")) {}

const GameFolderIndex::Folder* GameFolderIndex::Find(std::string_view utf8Folder) {
  const auto known = folders_.find(std::string(utf8Folder));
  if (known != folders_.end()) return known->second.get();
  // "./" resolves to the empty path: the game folder itself.
  fs::path resolved = platform::ResolvePath(utf8Folder);
  platform::FolderFd fd = platform::OpenFolderBeneath(root_, resolved, true);
  if (!fd.valid()) return nullptr;
  auto folder = std::make_unique<Folder>(Folder{std::move(resolved), std::move(fd)});
  return folders_.emplace(std::string(utf8Folder), std::move(folder)).first->second.get();
}

std::string GameFolderIndex::FileName(const Folder& folder, std::string_view leaf) {
  Listing& listing = ListingOf(folder.path);
  std::string name(leaf);
  if (!listing.exact.contains(name)) {
    const auto match = listing.folded.find(FoldCase(name));
    if (match != listing.folded.end()) {
      name = match->second;
    } else {
      listing.Add(name);
    }
  }
  return name;
}

GameFolderIndex::Listing& GameFolderIndex::ListingOf(const fs::path& folder) {
  auto [it, inserted] = listings_.try_emplace(folder.string());
  if (inserted) {
    std::error_code ec;
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && entry != end; entry.increment(ec))
      it->second.Add(entry->path().filename().string());
  }
  return it->second;
}
