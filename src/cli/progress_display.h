#pragma once
// What the patch thread publishes, shown on a terminal: each new status line, and a live line
// with both progress bars, the download speed and the time left. When the output is not a
// terminal only the status lines are printed.

#include <chrono>
#include <cstdio>
#include <string>

class CPatchProcess;

class ProgressDisplay {
 public:
  ProgressDisplay(const CPatchProcess& app, std::FILE* out);

  // Called a few times a second from the front end's loop.
  void Refresh();
  // Ends the live line so that later output starts on a fresh one.
  void Finish();

 private:
  std::string ProgressLine();

  const CPatchProcess& app_;
  std::FILE* out_;
  const bool live_;
  std::wstring lastStatus_;
  bool lineOpen_ = false;
  std::chrono::steady_clock::time_point lastTimeLeft_{};
  std::string timeLeft_;
};
