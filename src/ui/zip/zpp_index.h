#pragma once
// The process-wide index of the members of every open archive, by normalised name. When two
// archives hold the same name, the one with the higher priority wins; on equal priority the
// archive opened first. Used from the user-interface thread only.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/zip/zpp_entry.h"

class zppArchive;

class zppIndex {
 public:
  static zppIndex& Global();

  void AddArchive(const zppArchive& archive);
  void RemoveArchive(const zppArchive& archive);
  // `name` is normalised before the lookup; null when no open archive holds it.
  const zppZipEntry* Find(std::string_view name) const;

 private:
  void Enter(const zppArchive& archive);

  std::vector<const zppArchive*> archives_;  // in opening order
  std::unordered_map<std::string, const zppZipEntry*> entries_;
};
