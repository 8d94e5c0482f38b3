#pragma once

#include <map>
#include <string>

#include "ui/resource_files.h"

namespace testing_support {

// Resource files held in memory, by exact name.
class MemoryResources : public ResourceFiles {
 public:
  std::map<std::string, std::string, std::less<>> files;

  std::optional<std::string> LoadFile(std::string_view name) const override {
    const auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace testing_support
