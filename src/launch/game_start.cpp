/*
 * Builds the game's command line from a login reply, picks the live or test-realm executable by
 * gate address, and starts it from the resolved "system" folder. A Windows executable runs through
 * wine when wine is on the PATH. The parameters are split at blanks before the start, so a value
 * holding a blank becomes two arguments.
 */
#include "launch/game_start.h"

#include <fstream>
#include <vector>

#include "common/product_constants.h"
#include "platform/files.h"
#include "platform/spawn.h"
#include "platform/text_codec.h"

namespace fs = std::filesystem;

namespace {

// A run of blanks gives no empty word: for "a  b" the second blank yields end equal to start,
// nothing is pushed, and the words are "a" and "b".
std::vector<std::string> SplitAtBlanks(std::wstring_view text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L' ', start);
    if (end == std::wstring_view::npos) end = text.size();
    if (end > start) words.push_back(platform::WideToUtf8(text.substr(start, end - start)));
    start = end + 1;
  }
  return words;
}

bool IsWindowsExecutable(const fs::path& file) {
  char magic[2] = {};
  std::ifstream in(file, std::ios::binary);
  // A file shorter than two bytes, or one that cannot be opened, fails the read and counts as not
  // Windows, so it runs directly.
  return in.read(magic, 2) && magic[0] == 'M' && magic[1] == 'Z';
}

}  // namespace

std::wstring GameParameters(const LoginReply& reply, std::wstring_view gateAddress, int nation) {
  return L"-id " + platform::AnsiToWide(reply.gameAccount) + L" -num " +
         std::to_wstring(reply.loginNumber) + L" -auth " +
         platform::AnsiToWide(reply.authentication) + L" -server " + std::wstring(gateAddress) +
         L" -Nation " + std::to_wstring(nation) + L" -Language 0";
}

std::wstring_view GameExecutableName(std::wstring_view gateAddress) {
  return gateAddress == product::kTestRealmGate ? kTestRealmGameExecutable : kGameExecutable;
}

bool LaunchGame(std::wstring_view executableName, std::wstring_view parameters) {
  std::error_code ec;
  const fs::path folder = fs::absolute(platform::ResolvePath(std::wstring_view(L"system")), ec);
  if (ec) return false;
  const fs::path executable =
      platform::ResolvePath((folder / platform::WideToUtf8(executableName)).string());
  std::vector<std::string> arguments = SplitAtBlanks(parameters);
  if (IsWindowsExecutable(executable)) {
    if (const auto wine = platform::FindOnPath("wine")) {
      arguments.insert(arguments.begin(), executable.string());
      return platform::SpawnDetached(*wine, arguments, folder);
    }
  }
  return platform::SpawnDetached(executable, arguments, folder);
}
