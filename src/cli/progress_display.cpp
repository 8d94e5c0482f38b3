#include "cli/progress_display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "app/patch_process.h"
#include "common/messages/byte_size.h"
#include "common/progress_text.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

namespace {

constexpr int kBarWidth = 24;

std::string Bar(float fraction) {
  const int filled = static_cast<int>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * kBarWidth));
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(kBarWidth - filled), '.') + "]";
}

std::string Percent(float ratio) {
  return platform::WideToUtf8(PercentText(ratio));
}

// The terminal's width, so that the live line never wraps (a wrapped line cannot be redrawn).
size_t TerminalWidth(std::FILE* out) {
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string TimeLeftText(const std::optional<TimeLeft>& left) {
  if (!left) return "  Time left --:--";
  char text[48];
  std::snprintf(text, sizeof text, "  Time left %02d:%02d", left->minutes, left->seconds);
  return text;
}

std::string OneLine(std::wstring text) {
  std::replace(text.begin(), text.end(), L'\n', L' ');
  return platform::WideToUtf8(text);
}

}  // namespace

ProgressDisplay::ProgressDisplay(const CPatchProcess& app, std::FILE* out)
    : tickCount(platform::TickCount), app_(app), out_(out), live_(::isatty(::fileno(out)) != 0) {}

std::string ProgressDisplay::ProgressLine() {
  const std::uint32_t now = tickCount();
  estimate_.Sample(now, app_.ProgressNow(), app_.patchThreadState);
  // The remaining time is recomputed at most once a second, as the window does; but the end is
  // shown at once, since the last line may stay on the screen.
  const auto left = estimate_.Left();
  if (!lastTimeLeft_ || now - *lastTimeLeft_ > 1000 || left == TimeLeft{}) {
    lastTimeLeft_ = now;
    timeLeft_ = TimeLeftText(left);
  }
  const auto rate = estimate_.DownloadRate();
  const std::string speed =
      rate ? platform::WideToUtf8(FormatByteSize(static_cast<std::uint64_t>(std::llround(*rate))))
           : "--";
  return Bar(app_.totalFraction) + " " + Percent(app_.totalFraction) + "  " +
         Bar(app_.stepFraction) + " " + Percent(app_.stepFraction) + "  " + speed + "/s" +
         timeLeft_;
}

void ProgressDisplay::Refresh() {
  const std::wstring status = app_.StatusText();
  const bool changed = status != lastStatus_;
  // While downloading or unpacking, the status names every file: on a terminal only the live
  // line shows it, so that the screen is not flooded.
  const bool busy = app_.patchThreadState == 3;
  if (changed && (!live_ || !busy)) {
    if (lineOpen_) std::fputs("\r\033[K", out_);
    std::fprintf(out_, "%s\n", OneLine(status).c_str());
    lineOpen_ = false;
  }
  lastStatus_ = status;
  if (live_ && app_.patchThreadState != 0) {
    std::wstring line = platform::Utf8ToWide(ProgressLine() + "  " + OneLine(status));
    line.resize(std::min(line.size(), TerminalWidth(out_) - 1));
    std::fprintf(out_, "\r\033[K%s", platform::WideToUtf8(line).c_str());
    lineOpen_ = true;
  }
  std::fflush(out_);
}

void ProgressDisplay::Finish() {
  if (lineOpen_) std::fputs("\n", out_);
  lineOpen_ = false;
  std::fflush(out_);
}
