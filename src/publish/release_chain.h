#pragma once
// The versions a patcher walks from the oldest archive a server holds to its newest: it steps
// build by build within one major and minor version (1.0.1, 1.0.2, ...), so a chain that would
// skip a build, or cross into another minor version, can never be walked to its end.

#include <cstdint>
#include <optional>
#include <vector>

#include "patch/patch_version.h"

namespace publish {

// Far more builds than a server keeps archives of; a signed manifest of 4 MiB lists fewer.
inline constexpr std::uint32_t kMaxChainSteps = 20'000;

// Every version from `oldest` to `newest`, both included; nothing when `newest` cannot be reached
// from `oldest` build by build, or only in more than kMaxChainSteps steps.
std::optional<std::vector<PatchVersion>> ChainSteps(PatchVersion oldest, PatchVersion newest);

}  // namespace publish
