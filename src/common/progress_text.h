#pragma once
// Texts the window derives from the progress record.

#include <cstdint>
#include <optional>
#include <string>

// "%d.%d / 100.0": the percentage of `ratio` with one truncated decimal, capped at 100.
std::wstring PercentText(float ratio);

struct TimeLeft {
  int minutes = 0;  // hours folded into minutes
  int seconds = 0;
  bool operator==(const TimeLeft&) const = default;
};

// The progress record's figures as read at one moment.
struct ProgressFigures {
  std::uint64_t totalBytes = 0;
  std::uint64_t prepareDoneBytes = 0;
  std::uint64_t prepareCurrentBytes = 0;
  std::uint64_t downloadDoneBytes = 0;
  std::uint64_t downloadCurrentBytes = 0;
  float downloadRate = 0.0f;  // bytes a second; 0 while not known
  float prepareRate = 0.0f;
};

// The remaining time: the bytes still to download at `downloadRate` plus the bytes still to
// unpack at `prepareRate` (a rate of 0 counts as the smallest float, so the time is then
// enormous but finite), in whole seconds rounded up, so that it reads 0 only when no byte is
// left. Nothing while bytes remain to be downloaded and no download rate is known.
std::optional<TimeLeft> ComputeTimeLeft(const ProgressFigures& progress);
