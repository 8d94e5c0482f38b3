#pragma once
// When a news frame tries its page again after a failed load, and how long a load may take.

#include <chrono>
#include <vector>

struct RetrySchedule {
  // The pauses before the tries after the first, second, ... failure in a row; the last one
  // repeats. An empty list waits the default pauses.
  std::vector<std::chrono::milliseconds> pauses{std::chrono::seconds(5), std::chrono::seconds(15),
                                                std::chrono::seconds(60), std::chrono::minutes(5)};
  // A load that has not ended after this long is stopped and counts as failed.
  std::chrono::milliseconds loadTimeout{std::chrono::seconds(15)};

  // The pause after `failures` failures in a row (1 or more; less counts as 1).
  std::chrono::milliseconds PauseAfter(int failures) const;
};

// The environment variable that shortens the pauses of the Patcher's news frames: the pauses in
// milliseconds, separated by commas ("500,2000").
inline constexpr const char* kNewsRetryVariable = "KORVANTIS_NEWS_RETRY_MS";

// The default schedule with the pauses of `value` (the variable's text, or null). A value that
// is not a list of whole numbers from 1 to 86400000 (a day) leaves the default pauses.
RetrySchedule RetryScheduleFromVariable(const char* value);

// The schedule of the frames made from now on; the default until set.
const RetrySchedule& FrameRetrySchedule();
void SetFrameRetrySchedule(RetrySchedule schedule);
