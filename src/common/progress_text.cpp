#include "common/progress_text.h"

#include <algorithm>
#include <cfloat>

std::wstring PercentText(float ratio) {
  const float percent = std::clamp(ratio * 100.0f, 0.0f, 100.0f);
  const int tenths = static_cast<int>(percent * 10.0f);
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" / 100.0";
}

std::optional<TimeLeft> ComputeTimeLeft(const ProgressFigures& app) {
  const float downloadRate = app.downloadRate;
  if (downloadRate == 0.0f) return std::nullopt;
  float prepareRate = app.prepareRate;
  if (prepareRate == 0.0f) prepareRate = FLT_EPSILON;
  const std::uint64_t total = app.totalBytes;
  // Counts past the total (a file larger than announced) mean nothing is left, not a wrap-around.
  auto remaining = [total](std::uint64_t done) { return done >= total ? 0 : total - done; };
  const auto unpackLeft =
      static_cast<float>(remaining(app.prepareDoneBytes + app.prepareCurrentBytes));
  const auto downloadLeft =
      static_cast<float>(remaining(app.downloadDoneBytes + app.downloadCurrentBytes));
  const long long seconds = static_cast<long long>(unpackLeft / prepareRate) +
                            static_cast<long long>(downloadLeft / downloadRate);
  return TimeLeft{static_cast<int>(std::min<long long>(seconds / 60, 1'000'000)),
                  static_cast<int>(seconds % 60)};
}
