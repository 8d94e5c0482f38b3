#pragma once
// Texts the window derives from the progress record.

#include <optional>
#include <string>

class CPatchProcess;

// "%d.%d / 100.0": the percentage of `ratio` with one truncated decimal, capped at 100.
std::wstring PercentText(float ratio);

struct TimeLeft {
  int minutes = 0;  // hours folded into minutes
  int seconds = 0;
};

// The remaining time from the bytes still to unpack and to download at their current rates;
// nothing while no download rate is known.
std::optional<TimeLeft> ComputeTimeLeft(const CPatchProcess& app);
