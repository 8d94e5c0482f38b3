#pragma once
// What the patch thread publishes, shown on a terminal: each new status line, and a live line
// with both progress bars, the download speed and the time left (as the window tells them, see
// common/progress_estimate.h; "--" while they cannot be told yet). When the output is not a
// terminal only the status lines are printed.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "common/progress_estimate.h"

class CPatchProcess;

class ProgressDisplay {
 public:
  ProgressDisplay(const CPatchProcess& app, std::FILE* out);

  // Called a few times a second from the front end's loop.
  void Refresh();
  // Ends the live line so that later output starts on a fresh one.
  void Finish();

  // A millisecond clock (tests set their own).
  std::function<std::uint32_t()> tickCount;

 private:
  std::string ProgressLine();

  const CPatchProcess& app_;
  std::FILE* out_;
  const bool live_;
  std::wstring lastStatus_;
  bool lineOpen_ = false;
  ProgressEstimate estimate_;
  std::optional<std::uint32_t> lastTimeLeft_;
  std::string timeLeft_ = "  Time left --:--";
};
