#pragma once
// Starting another program that outlives this one.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` in `workingFolder`, in a session of its own, without waiting
// for it. False when it could not be started.
bool SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder);

}  // namespace platform
