#pragma once
// A small release as operators publish it, for end-to-end tests: on the check server (under
// "kv/") the identity files and the settings file, on the patch server (under "patch/") one
// folder per version holding "GameData.zip"; and a game folder at 1.0.0 pointing there.

#include <cstddef>
#include <filesystem>
#include <string>

namespace testing_support {

// Versions 1.0.1 to 1.0.`builds`; each archive holds "Data/build.txt" ("build N") and
// "Data/fileN.bin" of N x `payload` bytes (random bytes, which do not compress).
void WriteRelease(const std::filesystem::path& serverRoot, int builds,
                  const std::string& patcherDigest, std::size_t payload = 5000);
void WriteVersionArchive(const std::filesystem::path& serverRoot, int build, std::size_t payload);

// Settings for 127.0.0.1:`port` (location 0), "patch.id" 1.0.0, and "data/old.txt". With a
// `loginPort`, the login server is 127.0.0.1 on that port, and so is the game's gate.
void WriteGameFolder(const std::filesystem::path& game, int port, int loginPort = 0);

}  // namespace testing_support
