#include "app/window/time_left.h"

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

std::wstring TimeLeftText(const std::optional<TimeLeft>& left, const std::wstring& format) {
  // A text given to a number conversion is shown as it is, padded to the conversion's width.
  if (!left) return platform::FormatPattern(format, {L"-", L"-"});
  return platform::FormatPattern(
      format, {static_cast<long long>(left->minutes), static_cast<long long>(left->seconds)});
}
