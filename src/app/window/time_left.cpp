#include "app/window/time_left.h"

#include "app/patch_process.h"
#include "common/progress_text.h"
#include "platform/format.h"

namespace {
constexpr std::uint32_t kRefreshMs = 1000;
}

bool TimeLeftTicker::Due(std::uint32_t now) {
  if (!last_) {
    last_ = now;
    return false;
  }
  // Unsigned difference: right across the tick counter's wrap-around.
  if (now - *last_ <= kRefreshMs) return false;
  last_ = now;
  return true;
}

std::optional<std::wstring> TimeLeftText(const CPatchProcess& app, const std::wstring& format) {
  const auto left = ComputeTimeLeft(app.ProgressNow());
  if (!left) return std::nullopt;
  return platform::FormatPattern(
      format, {static_cast<long long>(left->minutes), static_cast<long long>(left->seconds)});
}
