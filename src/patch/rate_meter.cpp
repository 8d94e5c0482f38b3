/*
 * Turns bytes counted at millisecond ticks into bytes per second: the first speed is published
 * whole, and later ones are blended in at 0.5%.
 */
#include "patch/rate_meter.h"

void RateMeter::Sample(std::uint64_t bytes, std::uint32_t tick) {
  unsampled_ += bytes;
  if (tick == last_) return;
  const float seconds = static_cast<float>(tick - last_) / 1000.0f;
  const float speed = static_cast<float>(unsampled_) / seconds;
  rate_ = first_ ? speed : 0.995f * rate_.load() + 0.005f * speed;
  first_ = false;
  last_ = tick;
  unsampled_ = 0;
}
