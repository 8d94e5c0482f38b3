#pragma once
// When the "Time left" text of the main window is refreshed: at most once a second, and only
// while a download rate is known.

#include <cstdint>
#include <optional>
#include <string>

class CPatchProcess;

class TimeLeftTicker {
 public:
  // True when the text is due at tick count `now`: more than 1000 ms after the last refresh.
  // The first call only records the time.
  bool Due(std::uint32_t now);

 private:
  std::optional<std::uint32_t> last_;
};

// The static's FMT expanded with the minutes and seconds left; nothing while no download rate
// is known.
std::optional<std::wstring> TimeLeftText(const CPatchProcess& app, const std::wstring& format);
