#include "common/progress_text.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Minutes beyond this are not a promise anyone can keep; the cap keeps the number printable.
constexpr double kMaxSeconds = 1'000'000.0 * 60.0;

}  // namespace

std::wstring PercentText(float ratio) {
  const float percent = std::clamp(ratio * 100.0f, 0.0f, 100.0f);
  const int tenths = static_cast<int>(percent * 10.0f);
  return std::to_wstring(tenths / 10) + L"." + std::to_wstring(tenths % 10) + L" / 100.0";
}

std::optional<TimeLeft> ComputeTimeLeft(const ProgressFigures& app) {
  const std::uint64_t total = app.totalBytes;
  // Counts past the total (a file larger than announced) mean nothing is left, not a wrap-around.
  auto remaining = [total](std::uint64_t done) { return done >= total ? 0 : total - done; };
  const std::uint64_t downloadLeft = remaining(app.downloadDoneBytes + app.downloadCurrentBytes);
  const std::uint64_t unpackLeft = remaining(app.prepareDoneBytes + app.prepareCurrentBytes);
  if (downloadLeft > 0 && !(app.downloadRate > 0.0f)) return std::nullopt;
  if (downloadLeft == 0 && unpackLeft == 0) return TimeLeft{};

  const double prepareRate = app.prepareRate > 0.0f ? app.prepareRate : FLT_EPSILON;
  double seconds = static_cast<double>(unpackLeft) / prepareRate;
  if (downloadLeft > 0) seconds += static_cast<double>(downloadLeft) / app.downloadRate;
  // Rounded up: a last kilobyte still takes a moment, and "0 Min 0 Sec" would say it is done.
  const auto whole = static_cast<long long>(std::clamp(std::ceil(seconds), 1.0, kMaxSeconds));
  return TimeLeft{static_cast<int>(whole / 60), static_cast<int>(whole % 60)};
}
