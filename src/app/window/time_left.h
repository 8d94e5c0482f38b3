#pragma once
// When and how the "Time left" text of the main window is refreshed: at most once a second,
// with the minutes and seconds of the estimate, or a dash for each while it cannot be told.

#include <cstdint>
#include <optional>
#include <string>

#include "common/progress_text.h"

class TimeLeftTicker {
 public:
  // True when the text is due at tick count `now`: more than 1000 ms after the last refresh.
  // The first call only records the time.
  bool Due(std::uint32_t now);

 private:
  std::optional<std::uint32_t> last_;
};

// The static's FMT expanded with the minutes and seconds of `left`; without an estimate each
// number's place shows "-" instead, in the conversion's width ("Time left :  - Min  - Sec").
std::wstring TimeLeftText(const std::optional<TimeLeft>& left, const std::wstring& format);
