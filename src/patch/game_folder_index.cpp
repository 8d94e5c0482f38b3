/*
 * Resolves member folders and file names against the game folder. Find opens each spelling's
 * folder once beneath root_ and attaches the Listing of its resolved path, which ListingOf reads
 * from disk once. FileName then looks a leaf up exactly, then by its ASCII-folded name, and
 * records a new name so that later case variants meet it.
 */
#include "patch/game_folder_index.h"

#include <system_error>
#include <utility>

#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

// Only ASCII A–Z is lowered; bytes of multibyte UTF-8 letters are left as they are, so such
// letters match only in the same case.
std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace

const std::string& GameFolderIndex::Listing::Add(std::string name, std::string foldedName,
                                                 bool listed) {
  // For each folded name the spelling first in byte order stays: "B" < "b", so listing "b" and
  // then "B" keeps "B".
  auto [it, inserted] = folded.try_emplace(std::move(foldedName), name);
  if (!inserted && name < it->second) it->second = name;
  // An existing exact name keeps its listed flag; the returned reference survives rehashing, since
  // unordered_map elements do not move.
  return exact.emplace(std::move(name), listed).first->first;
}

GameFolderIndex::GameFolderIndex() : root_(platform::OpenRootFolder(".")) {}

const GameFolderIndex::Folder* GameFolderIndex::Find(std::string_view utf8Folder, bool create) {
  const auto known = folders_.find(std::string(utf8Folder));
  if (known != folders_.end()) return known->second.get();
  // "./" resolves to the empty path: the game folder itself.
  fs::path resolved = platform::ResolvePath(utf8Folder);
  platform::FolderFd fd = platform::OpenFolderBeneath(root_, resolved, create);
  if (!fd.valid()) return nullptr;
  // Spellings that resolve to one path share a Listing, so a name added under "Data/" is found
  // under "data/".
  Listing& listing = ListingOf(resolved);
  auto folder = std::make_unique<Folder>(Folder{std::move(resolved), std::move(fd), &listing});
  return folders_.emplace(std::string(utf8Folder), std::move(folder)).first->second.get();
}

GameFolderIndex::FileEntry GameFolderIndex::FileName(const Folder& folder, std::string_view leaf) {
  Listing& listing = *folder.listing;
  std::string name(leaf);
  if (const auto exact = listing.exact.find(name); exact != listing.exact.end())
    return {exact->first, exact->second};
  std::string folded = FoldCase(name);
  if (const auto match = listing.folded.find(folded); match != listing.folded.end()) {
    const auto file = listing.exact.find(match->second);
    return {file->first, file->second};
  }
  return {listing.Add(std::move(name), std::move(folded), false), false};
}

GameFolderIndex::Listing& GameFolderIndex::ListingOf(const fs::path& folder) {
  auto [it, inserted] = listings_.try_emplace(folder.string());
  if (inserted) {
    std::error_code ec;
    // A read error ends the listing early instead of failing; the empty path stands for the
    // current directory.
    for (fs::directory_iterator entry(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && entry != end; entry.increment(ec)) {
      std::string name = entry->path().filename().string();
      std::string folded = FoldCase(name);
      it->second.Add(std::move(name), std::move(folded), true);
    }
  }
  return it->second;
}
