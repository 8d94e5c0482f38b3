/*
 * Turns an environment variable's text into retry pauses and keeps one process-wide schedule
 * behind a getter and a setter; PauseAfter maps a count of failures in a row onto the pause list,
 * clamping at both ends.
 */
#include "app/window/news_retry.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

RetrySchedule& ProcessSchedule() {
  static RetrySchedule schedule;
  return schedule;
}

// A timer counts in int milliseconds: a day stays well inside.
constexpr long long kLongestPause = 24LL * 60 * 60 * 1000;

// The whole numbers of `text` separated by commas, each from 1 to kLongestPause; nothing else is
// accepted.
std::vector<std::chrono::milliseconds> ParsePauses(std::string_view text) {
  std::vector<std::chrono::milliseconds> pauses;
  while (true) {
    // find gives npos when no comma is left; the min turns that into the text's end, which marks
    // the last number.
    const size_t comma = std::min(text.find(','), text.size());
    long long milliseconds = 0;
    const char* end = text.data() + comma;
    const auto result = std::from_chars(text.data(), end, milliseconds);
    // A piece with trailing characters ("5x"), an empty piece ("5,,6" or a trailing comma), zero
    // or a negative number discards the whole list, not just that piece.
    if (result.ec != std::errc() || result.ptr != end || milliseconds <= 0 ||
        milliseconds > kLongestPause) {
      return {};
    }
    pauses.emplace_back(milliseconds);
    if (comma == text.size()) return pauses;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::chrono::milliseconds RetrySchedule::PauseAfter(int failures) const {
  // An empty list falls back to the pauses of a default-constructed schedule.
  if (pauses.empty()) return RetrySchedule{}.PauseAfter(failures);
  // Example with the default pauses: 0 or 1 failures give index 0 (5 s), 3 gives 60 s, and 7
  // clamps to the last index (5 min).
  const size_t index = static_cast<size_t>(std::max(failures, 1)) - 1;
  return pauses[std::min(index, pauses.size() - 1)];
}

RetrySchedule RetryScheduleFromVariable(const char* value) {
  RetrySchedule schedule;
  if (value == nullptr) return schedule;
  // An invalid value keeps the default pauses; loadTimeout is never taken from the variable.
  if (auto pauses = ParsePauses(value); !pauses.empty()) schedule.pauses = std::move(pauses);
  return schedule;
}

const RetrySchedule& FrameRetrySchedule() {
  return ProcessSchedule();
}

void SetFrameRetrySchedule(RetrySchedule schedule) {
  ProcessSchedule() = std::move(schedule);
}
