#include "support/demo_release.h"

#include <random>

#include "support/temp_folder.h"
#include "support/zip_fixture.h"

namespace testing_support {

namespace fs = std::filesystem;

void WriteVersionArchive(const fs::path& serverRoot, int build, std::size_t payload) {
  // Seeding with the build makes each archive's bytes the same on every run.
  std::mt19937 random(static_cast<unsigned>(build));
  // The size grows with the build: build 3 with a payload of 5000 gives 15000 bytes.
  std::string bytes(payload * static_cast<std::size_t>(build), '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  const std::string version = "1.0." + std::to_string(build);
  const fs::path zip = serverRoot / "patch" / version / "GameData.zip";
  fs::create_directories(zip.parent_path());
  WriteZip(zip,
           {FolderMember("Data/"), FileMember("Data/build.txt", "build " + std::to_string(build)),
            FileMember("Data/file" + std::to_string(build) + ".bin", bytes)});
}

void WriteRelease(const fs::path& serverRoot, int builds, const std::string& patcherDigest,
                  std::size_t payload) {
  // patch.id names the newest build, e.g. 1.0.4 when builds is 4, while start.id stays at the game
  // folder's 1.0.0.
  WriteFile(serverRoot / "kv/patch.id", "1.0." + std::to_string(builds));
  WriteFile(serverRoot / "kv/start.id", "1.0.0");
  WriteFile(serverRoot / "kv/patcher.id", patcherDigest);
  WriteFile(serverRoot / "kv/PatcherConfig.ini", "[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\n");
  for (int build = 1; build <= builds; ++build) WriteVersionArchive(serverRoot, build, payload);
}

void WriteGameFolder(const fs::path& game, int port, int loginPort) {
  const std::string address = "ADDRESS=127.0.0.1\r\nPORT=" + std::to_string(port) + "\r\n";
  // The login lines appear only with a nonzero loginPort.
  const std::string login = loginPort == 0
                                ? ""
                                : "AUTH_IP=127.0.0.1\r\nAUTH_PORT=" + std::to_string(loginPort) +
                                      "\r\nGATE_IP=127.0.0.1\r\n";
  WriteFile(game / "PatcherConfig.ini", "[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\n[SERVER_INFO]\r\n" +
                                            address + login + "SUB_ADDRESS=patch\r\n" +
                                            "[CHECK_INFO]\r\n" + address + "SUB_ADDRESS=kv\r\n");
  WriteFile(game / "Config.ini", "[CONFIG]\r\nSERVER=0\r\n");
  WriteFile(game / "patch.id", "1.0.0");
  WriteFile(game / "data/old.txt", "kept");  // archives say "Data/"
}

}  // namespace testing_support
