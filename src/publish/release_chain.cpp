/*
 * Lists the versions from oldest to newest build by build, and refuses a different major or minor
 * version, an oldest above the newest, or a span too long.
 */
#include "publish/release_chain.h"

namespace publish {

std::optional<std::vector<PatchVersion>> ChainSteps(PatchVersion oldest, PatchVersion newest) {
  // The build comparison comes first so the subtraction never wraps; a span of 19,999 builds gives
  // 20,000 versions, while 20,000 is refused.
  if (oldest.high() != newest.high() || oldest.build() > newest.build() ||
      newest.build() - oldest.build() >= kMaxChainSteps)
    return std::nullopt;
  std::vector<PatchVersion> steps{oldest};
  while (steps.back() != newest) steps.push_back(steps.back().NextBuild());
  return steps;
}

}  // namespace publish
