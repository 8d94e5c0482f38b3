// The download speed and the time left through slow, uneven and interrupted downloads.

#include "common/progress_estimate.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// Time left is the bytes still to fetch over the download rate plus the bytes still to unpack over
// the unpack rate, counted up to whole seconds. Fetched bytes are downloadDoneBytes plus
// downloadCurrentBytes. Example: 60,000 bytes to fetch at 1000/s and 120,000 to unpack at 2000/s
// give 60 s + 60 s = 2 min 0 s. A single byte at 1e6/s still reads 1 s, and 10,805 s read 180 min
// 5 s. With bytes to fetch and a download rate of 0 the result is unknown.
TEST(ComputeTimeLeft, CountsWholeSecondsUpAndNeverZeroWhileBytesRemain) {
  struct Case {
    const char* name;
    ProgressFigures progress;
    std::optional<TimeLeft> expected;
  } cases[] = {
      {"nothing sized yet", {}, TimeLeft{}},
      {"everything fetched and unpacked",
       {.totalBytes = 5000,
        .prepareDoneBytes = 5000,
        .downloadDoneBytes = 5000,
        .downloadRate = 100.0f,
        .prepareRate = 100.0f},
       TimeLeft{}},
      {"counts past the total are nothing left",
       {.totalBytes = 5000,
        .prepareDoneBytes = 9000,
        .downloadDoneBytes = 4000,
        .downloadCurrentBytes = 4000,
        .prepareRate = 100.0f},
       TimeLeft{}},
      {"bytes to fetch and no speed yet",
       {.totalBytes = 5000, .downloadCurrentBytes = 10, .prepareRate = 100.0f},
       std::nullopt},
      {"a minute to fetch and a minute to unpack",
       {.totalBytes = 120'000,
        .downloadDoneBytes = 60'000,
        .downloadRate = 1000.0f,
        .prepareRate = 2000.0f},
       TimeLeft{2, 0}},
      {"only unpacking left: the download speed is not needed",
       {.totalBytes = 1'000'000, .downloadDoneBytes = 1'000'000, .prepareRate = 100'000.0f},
       TimeLeft{0, 10}},
      {"the last byte to fetch, at a megabyte a second",
       {.totalBytes = 1000,
        .prepareDoneBytes = 1000,
        .downloadDoneBytes = 999,
        .downloadRate = 1e6f,
        .prepareRate = 1e6f},
       TimeLeft{0, 1}},
      {"the last byte to unpack",
       {.totalBytes = 1000,
        .prepareDoneBytes = 999,
        .downloadDoneBytes = 1000,
        .prepareRate = 1e6f},
       TimeLeft{0, 1}},
      {"a part of a second is a whole second",
       {.totalBytes = 2500,
        .prepareDoneBytes = 2500,
        .downloadCurrentBytes = 1000,
        .downloadRate = 1000.0f,
        .prepareRate = 1.0f},
       TimeLeft{0, 2}},
      {"hours are folded into minutes",
       {.totalBytes = 10'805,
        .prepareDoneBytes = 10'805,
        .downloadRate = 1.0f,
        .prepareRate = 1.0f},
       TimeLeft{180, 5}},
      {"an unpacking speed of 0 is the smallest one there is",
       {.totalBytes = 10, .downloadDoneBytes = 10, .prepareRate = 0.0f},
       TimeLeft{1'000'000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeTimeLeft(c.progress), c.expected);
  }
}

// A stretch of a download as the front end sees it at its refreshes: bytes arriving at
// `perSecond`, evenly or in bursts every `burstMs`, the archive's count restarting at
// `restartAt` when given, the patch thread in `state`.
struct Stretch {
  // Length of the stretch in milliseconds, played in steps of kRefreshMs, so 2000 gives 20
  // refreshes and 2100 gives 21.
  std::uint32_t ms;
  // Average arrival rate in bytes a second; 0 means no bytes arrive.
  double perSecond;
  // When set, the byte count jumps to this value before the stretch's first refresh.
  std::optional<std::uint64_t> restartAt = {};
  // 0 delivers bytes at every refresh; otherwise bytes accumulate and arrive only on refreshes
  // whose end is a multiple of burstMs.
  std::uint32_t burstMs = 0;
  // Stage passed to Sample with every refresh of the stretch.
  int state = ProgressEstimate::kDownloadStage;
};

// 100 ms per refresh: at 100,000 bytes a second each refresh owes 10,000 bytes.
constexpr std::uint32_t kRefreshMs = 100;

class Download {
 public:
  // Plays the stretches; `watch` sees the estimate after every refresh.
  void Play(const std::vector<Stretch>& stretches,
            const std::function<void(const ProgressEstimate&)>& watch = {}) {
    // Each refresh advances the clock, adds the owed bytes, reports the count as
    // downloadCurrentBytes and samples. With burstMs 4000 and 100,000 bytes a second, nothing
    // arrives for 39 refreshes, then 400,000 bytes arrive at once.
    for (const Stretch& stretch : stretches) {
      if (stretch.restartAt) bytes_ = *stretch.restartAt;
      double owed = 0.0;
      for (std::uint32_t t = 0; t < stretch.ms; t += kRefreshMs) {
        now_ += kRefreshMs;
        owed += stretch.perSecond * kRefreshMs / 1000.0;
        const bool arrives = stretch.burstMs == 0 || (t + kRefreshMs) % stretch.burstMs == 0;
        if (arrives) {
          bytes_ += static_cast<std::uint64_t>(owed);
          // Only whole bytes are added and the fraction is carried over. At 5 bytes a second each
          // refresh owes 0.5, so a byte arrives every second refresh.
          owed -= static_cast<double>(static_cast<std::uint64_t>(owed));
        }
        progress.downloadCurrentBytes = bytes_;
        estimate.Sample(now_, progress, stretch.state);
        if (watch) watch(estimate);
      }
    }
  }

  ProgressEstimate estimate;
  // The total is large enough that no played stretch finishes it. The unpack rate of 1e9 keeps
  // unpacking's share of the time left near zero.
  ProgressFigures progress{.totalBytes = 1'000'000'000, .prepareRate = 1e9f};

 private:
  // Starts just below the wrap-around of the 32-bit clock, which must not matter.
  std::uint32_t now_ = 0xFFFFFFFFu - 5000;
  std::uint64_t bytes_ = 0;
};

// Each case plays from a fresh Download and bounds the final speed. Bursts must average out, not
// spike. A change of line must show within seconds. A count that restarts, whether at 50 MB or at
// 0, must not read as a jump or a drop. A count held at 0 after a restart is unpacking, and an
// ended update (state 0) keeps the last speed. A stall with the count unchanged and non-zero pulls
// the speed below 1000.
TEST(ProgressEstimate, TheSpeedFollowsAnUnevenDownloadWithoutItsJumps) {
  struct Case {
    const char* name;
    std::vector<Stretch> stretches;
    double low, high;  // where the speed must be at the end
  } cases[] = {
      {"steady 100 KB/s", {{20'000, 100'000}}, 99'000, 101'000},
      {"400 KB every 4 s: the average, not the bursts",
       {{40'000, 100'000, {}, 4000}},
       55'000,
       150'000},
      {"a fast start then a slow line: the slow speed within seconds",
       {{5000, 1'000'000}, {25'000, 50'000}},
       50'000,
       60'000},
      {"a slow start then a fast line", {{10'000, 20'000}, {20'000, 500'000}}, 485'000, 500'000},
      {"a resumed 50 MB partial file counts from where it starts",
       {{10'000, 100'000, 50'000'000}},
       99'000,
       101'000},
      {"the next archive starts at 0 again",
       {{10'000, 100'000}, {10'000, 100'000, 0}},
       99'000,
       101'000},
      {"unpacking between two archives keeps the speed",
       {{10'000, 100'000}, {30'000, 0, 0}, {1000, 100'000, 0}},
       99'000,
       101'000},
      {"an ended update keeps the speed",
       {{10'000, 100'000}, {30'000, 0, {}, 0, 0}},
       99'000,
       101'000},
      {"a stall brings the speed down", {{10'000, 100'000}, {25'000, 0}}, 0, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download download;
    download.Play(c.stretches);
    const auto rate = download.estimate.DownloadRate();
    ASSERT_TRUE(rate.has_value());
    EXPECT_GE(*rate, c.low);
    EXPECT_LE(*rate, c.high);
  }
}

// Time counts as transfer only while the current archive's count is above 0. Two seconds of it
// must pass before a speed or a time left exists. Example: 1 s of bytes, then 1.1 s of a stalled
// but non-zero count, reaches 2.1 s. 1 s of bytes, then a restart to 0, then 1 s more, does not
// reach 2 s.
TEST(ProgressEstimate, NoSpeedUntilTwoSecondsOfTransferHaveBeenSeen) {
  struct Case {
    const char* name;
    std::vector<Stretch> stretches;
    bool known;
  } cases[] = {
      {"connecting: no byte yet", {{10'000, 0}}, false},
      {"1.9 s of transfer", {{2000, 100'000}}, false},
      {"2 s of transfer", {{2100, 100'000}}, true},
      {"unpacking is not transfer", {{1000, 100'000}, {10'000, 0, 0}, {1000, 100'000, 0}}, false},
      {"a stalled line is watched too", {{1000, 100'000}, {1100, 0}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Download download;
    download.Play(c.stretches);
    EXPECT_EQ(download.estimate.DownloadRate().has_value(), c.known);
    EXPECT_EQ(download.estimate.Left().has_value(), c.known);
  }
}

// Ten seconds at 100,000 bytes a second fetch 1,000,000 of 5,000,000 bytes, so 4 MB remain: about
// 40 s. Through a following 60 s stall the figure must never drop and must end above an hour.
TEST(ProgressEstimate, TheTimeLeftGrowsThroughAStallAndNeverReadsZero) {
  Download download;
  download.progress.totalBytes = 5'000'000;
  download.Play({{10'000, 100'000}});
  const auto before = download.estimate.Left();
  ASSERT_TRUE(before.has_value());
  EXPECT_NEAR(before->minutes * 60 + before->seconds, 40, 1);  // 4 MB at 100 KB/s

  int last = 0;
  download.Play({{60'000, 0}}, [&last](const ProgressEstimate& estimate) {
    const auto left = estimate.Left();
    ASSERT_TRUE(left.has_value());
    const int seconds = left->minutes * 60 + left->seconds;
    // Checked at every refresh of the stall, so any decrease at any point fails the test.
    EXPECT_GE(seconds, last);
    last = seconds;
  });
  EXPECT_GT(last, 3600);
}

// A single sample at time 1000 in the given state. States 0 and 1 give nothing left in every case
// here, whatever the byte counts say. States 2 and 3 give unknown until a speed has been measured.
TEST(ProgressEstimate, WhatIsLeftBeforeAndAfterTheBytesAreCounted) {
  struct Case {
    const char* name;
    int state;
    ProgressFigures progress;
    std::optional<TimeLeft> expected;
  } cases[] = {
      {"no update yet", 0, {}, TimeLeft{}},
      {"an update checking versions", 1, {}, TimeLeft{}},
      {"an update sizing its archives", 2, {}, std::nullopt},
      {"an update fetching before any speed was known",
       3,
       {.totalBytes = 10, .downloadDoneBytes = 5},
       std::nullopt},
      {"an update done",
       0,
       {.totalBytes = 10, .prepareDoneBytes = 10, .downloadDoneBytes = 10},
       TimeLeft{}},
      // The question declined or a failure shown, both bars as they were: nothing is fetched.
      {"an update ended half way",
       1,
       {.totalBytes = 10, .downloadDoneBytes = 5, .downloadRate = 1.0f},
       TimeLeft{}},
      {"an update ended half way, no patch thread", 0, {.totalBytes = 10}, TimeLeft{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressEstimate estimate;
    estimate.Sample(1000, c.progress, c.state);
    EXPECT_EQ(estimate.Left(), c.expected);
  }
}

// The unpacking's starting rate is no measurement: counted, it would dominate the time left
// until the first archive was unpacked and then collapse.
TEST(ProgressEstimate, TheFirstUnpackingDoesNotMoveTheTimeLeft) {
  // The same 10 s at 100 KB/s as above. The starting unpack rate of 512,000 would have added about
  // 9.8 s for 5 MB, yet the expected figure stays near 40 s.
  Download download;
  download.progress.totalBytes = 5'000'000;
  download.progress.prepareRate = 512'000.0f;
  download.Play({{10'000, 100'000}});
  const auto before = download.estimate.Left();
  ASSERT_TRUE(before.has_value());
  EXPECT_NEAR(before->minutes * 60 + before->seconds, 40, 1);  // 4 MB at 100 KB/s

  // The first archive is now being unpacked at a measured 50 MB/s, about 0.1 s for 5 MB. One more
  // second of fetching leaves 3.9 MB, so 39 s is expected.
  download.progress.prepareCurrentBytes = 1'000'000;
  download.progress.prepareRate = 50e6f;  // as measured
  download.Play({{1'000, 100'000}});
  const auto after = download.estimate.Left();
  ASSERT_TRUE(after.has_value());
  EXPECT_NEAR(after->minutes * 60 + after->seconds, 39, 1);
}

}  // namespace
