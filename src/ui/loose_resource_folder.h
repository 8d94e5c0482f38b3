#pragma once
// Resource files read from a plain folder (the loose "res" folder of an installation).

#include <filesystem>

#include "ui/resource_files.h"

class LooseResourceFolder final : public ResourceFiles {
 public:
  explicit LooseResourceFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // Member names may use "/" or "\" and are matched ignoring ASCII case. Names that would
  // leave the folder ("..", absolute) are refused.
  std::optional<std::string> LoadFile(std::string_view name) const override;

 private:
  std::filesystem::path folder_;
};
