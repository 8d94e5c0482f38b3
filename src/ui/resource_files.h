#pragma once
// Read access to the files of the resource archive, by plain member name.

#include <optional>
#include <string>
#include <string_view>

class ResourceFiles {
 public:
  virtual ~ResourceFiles() = default;
  // The whole member, or nothing when it is missing or cannot be read.
  virtual std::optional<std::string> LoadFile(std::string_view name) const = 0;
  // True when the member is there, even when it cannot be read.
  virtual bool Contains(std::string_view name) const { return LoadFile(name).has_value(); }
  // True when the files came with the executable (linked in or attached behind its image), so
  // that whoever can write the game folder cannot have put them there.
  virtual bool TravelsWithExecutable() const { return false; }
};
