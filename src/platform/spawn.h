#pragma once
// Starting another program that outlives this one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Starts `program` with `arguments` in `workingFolder`, in a session of its own, without waiting
// for it. False when it could not be started.
bool SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& workingFolder);
// The same, with the started process's id, for a parent that watches how it ends (waitpid);
// nothing when it could not be started.
std::optional<int> SpawnDetachedProcess(const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments,
                                        const std::filesystem::path& workingFolder);

// The first executable file named `program` in the folders of $PATH, as a shell would find it.
std::optional<std::filesystem::path> FindOnPath(std::string_view program);

// Opens a web address with the desktop's default browser (xdg-open). False when there is no
// such helper or it cannot be started.
bool OpenUrlInBrowser(const std::string& url);

}  // namespace platform
