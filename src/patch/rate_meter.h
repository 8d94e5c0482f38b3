#pragma once
// The smoothed download rate shown on the status line and used for the time estimate.

#include <atomic>
#include <cstdint>

class RateMeter {
 public:
  RateMeter(std::atomic<float>& rate, std::uint32_t startTick) : rate_(rate), last_(startTick) {}

  // Counts `bytes` read at `tick` (milliseconds). Once the tick has moved on, the bytes read
  // since the last sample over the time since then give a speed: the first one is published as
  // it is, later ones move the published rate slowly.
  void Sample(std::uint64_t bytes, std::uint32_t tick);

 private:
  std::atomic<float>& rate_;
  std::uint32_t last_;
  // Reads that end within the millisecond of the last sample count in the next one: on a fast
  // line most reads do, and leaving them out put the rate at a fraction of the true one.
  std::uint64_t unsampled_ = 0;
  bool first_ = true;
};
