#include "ui/zip/zpp_index.h"

#include <algorithm>

#include "ui/zip/zpp_archive.h"

std::string zppNormaliseName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

zppIndex& zppIndex::Global() {
  // Never destroyed: archives owned by other static objects leave the index while the process
  // ends, in whatever order those objects go.
  static auto* index = new zppIndex;
  return *index;
}

void zppIndex::AddArchive(const zppArchive& archive) {
  archives_.push_back(&archive);
  Enter(archive);
}

void zppIndex::RemoveArchive(const zppArchive& archive) {
  std::erase(archives_, &archive);
  entries_.clear();
  for (const zppArchive* open : archives_) Enter(*open);
}

void zppIndex::Enter(const zppArchive& archive) {
  for (const auto& [name, entry] : archive.entries()) {
    auto [it, inserted] = entries_.try_emplace(name, &entry);
    if (!inserted && it->second->archive->priority() < archive.priority()) it->second = &entry;
  }
}

const zppZipEntry* zppIndex::Find(std::string_view name) const {
  const auto it = entries_.find(zppNormaliseName(name));
  return it == entries_.end() ? nullptr : it->second;
}
