// patcher-cli's live line on a terminal (a pseudo-terminal of the test): the speed and the time
// left through a download whose speed is not known at first.

#include "cli/progress_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include "app/patch_process.h"
#include "support/scripted_ui_host.h"

namespace {

class ProgressDisplayTest : public testing::Test {
 protected:
  ProgressDisplayTest() {
    // Wide enough for the whole line: the display cuts it at the terminal's width.
    winsize size{.ws_row = 24, .ws_col = 200, .ws_xpixel = 0, .ws_ypixel = 0};
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    out_ = ::fdopen(slave_, "w");
    display_ = std::make_unique<ProgressDisplay>(app_, out_);
    display_->tickCount = [this] { return now_; };
  }
  ~ProgressDisplayTest() override {
    display_.reset();
    std::fclose(out_);
    ::close(master_);
  }

  // The live line as the terminal shows it after a refresh at `now` with `received` bytes of
  // the current archive.
  std::string Refresh(std::uint32_t now, std::uint64_t received) {
    now_ = now;
    app_.SetDownloadCurrentBytes(received);
    display_->Refresh();
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    const auto start = shown.rfind("\033[K");
    return start == std::string::npos ? shown : shown.substr(start + 3);
  }

  testing_support::ScriptedUiHost host_;
  CPatchProcess app_{host_};
  int master_ = -1;
  int slave_ = -1;
  std::FILE* out_ = nullptr;
  std::unique_ptr<ProgressDisplay> display_;
  std::uint32_t now_ = 0;
};

TEST_F(ProgressDisplayTest, SpeedAndTimeLeftShowDashesUntilTheSpeedIsKnown) {
  app_.patchThreadState = 3;
  app_.totalBytes = 3'000'000;
  app_.prepareRate = 1e9f;
  const struct {
    std::uint32_t now;
    std::uint64_t received;
    const char* speed;
    const char* left;
  } steps[] = {
      {1000, 0, "--/s", "Time left --:--"},           // connecting
      {1100, 10'000, "--/s", "Time left --:--"},      // the first bytes: a starting point
      {2200, 120'000, "--/s", "Time left --:--"},     // a second of transfer is too little
      {3300, 230'000, "0.1MB/s", "Time left 00:28"},  // 2.77 MB at 100 KB/s, rounded up
      {3700, 270'000, "0.1MB/s", "Time left 00:28"},  // within the second: as it was
      {4400, 340'000, "0.1MB/s", "Time left 00:27"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.now);
    const std::string line = Refresh(step.now, step.received);
    EXPECT_NE(line.find(std::string("  ") + step.speed + "  " + step.left), std::string::npos)
        << line;
  }
  // The end shows at once, within the second: the last line may stay on the screen.
  app_.prepareDoneBytes = 3'000'000;
  const std::string last = Refresh(4500, 3'000'000);
  EXPECT_NE(last.find("  Time left 00:00"), std::string::npos) << last;
}

}  // namespace
