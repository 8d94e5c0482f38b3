/*
 * Keeps one name-to-member table for all open archives. AddMembers records each archive as a
 * source in opening order and enters its members. RemoveMembers drops the owner's sources and
 * rebuilds the whole table from the rest, so a name the removed archive had taken goes back to the
 * best remaining holder.
 */
#include "ui/zip/zpp_index.h"

#include <algorithm>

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

void zppIndex::AddMembers(const void* owner, const Members& members, int priority) {
  sources_.push_back({owner, &members, priority});
  Enter(sources_.back());
}

void zppIndex::RemoveMembers(const void* owner) {
  std::erase_if(sources_, [owner](const Source& source) { return source.owner == owner; });
  entries_.clear();
  for (const Source& source : sources_) Enter(source);
}

void zppIndex::Enter(const Source& source) {
  for (const auto& [name, entry] : *source.members) {
    // try_emplace keeps the existing entry on a tie, so the source entered first wins on equal
    // priority; only a strictly higher priority replaces it. The member map's keys are used
    // unchanged, so they must already be normalised for Find to hit them.
    auto [it, inserted] = entries_.try_emplace(name, Entry{&entry, source.priority});
    if (!inserted && it->second.priority < source.priority) it->second = {&entry, source.priority};
  }
}

const zppZipEntry* zppIndex::Find(std::string_view name) const {
  const auto it = entries_.find(zppNormaliseName(name));
  return it == entries_.end() ? nullptr : it->second.entry;
}
