#include "common/progress_estimate.h"

#include <cmath>

void ProgressEstimate::Sample(std::uint32_t nowMs, const ProgressFigures& progress,
                              int patchThreadState) {
  progress_ = progress;
  patchThreadState_ = patchThreadState;
  SampleTransfer(nowMs, patchThreadState == kDownloadStage ? progress.downloadCurrentBytes : 0);
}

void ProgressEstimate::SampleTransfer(std::uint32_t nowMs, std::uint64_t bytes) {
  const bool counting = lastMs_.has_value() && lastBytes_ > 0 && bytes >= lastBytes_;
  if (!counting) {
    lastMs_ = nowMs;
    lastBytes_ = bytes;
    return;
  }
  // Unsigned difference: right across the clock's wrap-around.
  const std::uint32_t elapsed = nowMs - *lastMs_;
  if (elapsed == 0) return;  // the bytes count at the next sample
  const double speed = static_cast<double>(bytes - lastBytes_) * 1000.0 / elapsed;
  // An average over time rather than over samples: the same seconds weigh the same whether
  // they were looked at 3 or 30 times.
  const double share = 1.0 - std::exp(-static_cast<double>(elapsed) / kAverageMs);
  average_ += share * (speed - average_);
  weight_ += share * (1.0 - weight_);
  watchedMs_ += elapsed;
  lastMs_ = nowMs;
  lastBytes_ = bytes;
}

std::optional<double> ProgressEstimate::DownloadRate() const {
  if (watchedMs_ < kWarmUpMs || weight_ <= 0.0) return std::nullopt;
  // The average starts from 0; divided by its weight it is the mean of what was seen so far.
  return average_ / weight_;
}

std::optional<TimeLeft> ProgressEstimate::Left() const {
  if (patchThreadState_ != kChainStage && patchThreadState_ != kDownloadStage) return TimeLeft{};
  if (progress_.totalBytes == 0) return std::nullopt;
  ProgressFigures figures = progress_;
  figures.downloadRate = static_cast<float>(DownloadRate().value_or(0.0));
  // Until a byte was unpacked the unpacking rate is only the starting figure, far below a real
  // disk's: counted, it would dominate the estimate and then collapse when the first unpacking
  // ends. Unpacking overlaps the downloads, so leaving it out until measured errs by little.
  if (figures.prepareDoneBytes + figures.prepareCurrentBytes == 0) {
    figures.prepareDoneBytes = figures.totalBytes;
  }
  return ComputeTimeLeft(figures);
}
