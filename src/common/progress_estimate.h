#pragma once
// The download speed and the time left as the front ends show them, measured on the reading
// side from the progress record's byte counts rather than taken from the patch thread's rate.
//
// That rate follows each read buffer: its first figure is one buffer over one clock tick (often
// megabytes a second on a slow line), a stall leaves it where it was, and on a slow line it takes
// minutes to forget either. Here the speed is an average over the last several seconds of
// transfer, weighted by time, so that bursts are evened out, a stall brings it down and a new
// line speed shows within seconds.
//
// What counts as transfer: the bytes of the archive being downloaded (downloadCurrentBytes) while
// the patch thread is in its download stage. A count that starts from nothing or goes back (a
// resumed partial file is counted all at once, the next archive starts at 0) is a new starting
// point, not a burst; the time in which the count is 0 (unpacking, connecting) is not counted at
// all, so the speed of the last download stays while an archive is unpacked.

#include <cstdint>
#include <optional>

#include "common/progress_text.h"

class ProgressEstimate {
 public:
  // The patch thread's stage in which it sizes the chain of archives.
  static constexpr int kChainStage = 2;
  // The patch thread's stage in which downloadCurrentBytes counts a download.
  static constexpr int kDownloadStage = 3;
  // How long the transfer must have been watched before its speed is told.
  static constexpr std::uint32_t kWarmUpMs = 2000;
  // The weight of a past moment falls to 1/e after this long.
  static constexpr double kAverageMs = 5000.0;

  // Called at every refresh with a millisecond clock (it may wrap around), the progress record
  // and the patch thread's state (0 when none runs).
  void Sample(std::uint32_t nowMs, const ProgressFigures& progress, int patchThreadState);

  // Bytes a second; nothing until kWarmUpMs of transfer have been seen.
  std::optional<double> DownloadRate() const;

  // The time left at DownloadRate (ComputeTimeLeft); nothing while it cannot be told, which
  // includes a chain that has not yet counted its bytes. Outside the stages of sizing and
  // fetching the chain (checks, the question, the ending, no update) nothing is left. The
  // unpacking counts once some of it was measured.
  std::optional<TimeLeft> Left() const;

 private:
  void SampleTransfer(std::uint32_t nowMs, std::uint64_t bytes);

  ProgressFigures progress_;
  int patchThreadState_ = 0;
  std::optional<std::uint32_t> lastMs_;
  std::uint64_t lastBytes_ = 0;
  double average_ = 0.0;  // bytes a second, before the start-up correction
  double weight_ = 0.0;   // how much of the average is filled: 0 at first, towards 1
  std::uint64_t watchedMs_ = 0;
};
