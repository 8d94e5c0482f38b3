#pragma once
// The process-wide index of the members of every open archive, by normalised name. When two
// archives hold the same name, the one with the higher priority wins; on equal priority the
// archive opened first. Used from the user-interface thread only.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/zip/zpp_entry.h"

class zppIndex {
 public:
  using Members = std::map<std::string, zppZipEntry>;

  static zppIndex& Global();

  // Enters the members of one open archive, by normalised name; `owner` (the archive) names them
  // for RemoveMembers. `members` must stay as they are until then.
  void AddMembers(const void* owner, const Members& members, int priority);
  void RemoveMembers(const void* owner);
  // `name` is normalised before the lookup; null when no open archive holds it.
  const zppZipEntry* Find(std::string_view name) const;

 private:
  struct Source {
    const void* owner;
    const Members* members;
    int priority;
  };
  struct Entry {
    const zppZipEntry* entry;
    int priority;
  };

  void Enter(const Source& source);

  std::vector<Source> sources_;  // in opening order
  std::unordered_map<std::string, Entry> entries_;
};
