#pragma once

#include <map>
#include <string>

#include "ui/resource_files.h"

namespace testing_support {

// Resource files held in memory, by exact name.
class MemoryResources : public ResourceFiles {
 public:
  std::map<std::string, std::string, std::less<>> files;
  bool travelsWithExecutable = true;  // false: as the loose "res" folder of the game folder

  std::optional<std::string> LoadFile(std::string_view name) const override {
    const auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  bool TravelsWithExecutable() const override { return travelsWithExecutable; }
};

}  // namespace testing_support
