#pragma once
// The command line of patcher-publish: a command word and its options, each option followed by
// its value ("--version 1.0.2").

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "publish/release_mirror.h"
#include "publish/release_verifier.h"
#include "publish/release_writer.h"

namespace publish {

struct HelpCommand {};
struct VersionCommand {};
struct KeygenCommand {
  std::filesystem::path folder;
};

using Command = std::variant<HelpCommand, VersionCommand, KeygenCommand, ReleaseRequest,
                             RefreshRequest, VerifyRequest, MirrorRequest>;

// The command of `arguments` (the program's name left out); the requests' `now` stays 0 for the
// caller to set. Throws PublishError (kExitUsage) naming what is wrong.
Command ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace publish
