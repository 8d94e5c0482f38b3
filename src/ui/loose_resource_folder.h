#pragma once
// Resource files read from a plain folder (the loose "res" folder of an installation).

#include <filesystem>

#include "ui/resource_files.h"

class LooseResourceFolder final : public ResourceFiles {
 public:
  // Members larger than this are not read.
  static constexpr std::uintmax_t kMaxMemberBytes = std::uintmax_t{64} * 1024 * 1024;

  explicit LooseResourceFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Member names may use "/" or "\" and are matched ignoring ASCII case. Names that would
  // leave the folder ("..", absolute) are refused.
  std::optional<std::string> LoadFile(std::string_view name) const override;

  // Where the member `name` is on disk, by the rules above; nothing for a refused name.
  std::optional<std::filesystem::path> MemberPath(std::string_view name) const;

 private:
  std::filesystem::path folder_;
};
