#include "patch/rate_meter.h"

#include <gtest/gtest.h>

namespace {

TEST(RateMeter, CountsEveryReadSinceTheLastSample) {
  std::atomic<float> rate{0.0f};
  RateMeter meter(rate, 1000);
  // Three reads within the starting millisecond, then one a millisecond later: 4 KiB in 1 ms.
  for (int i = 0; i < 3; ++i) meter.Sample(1024, 1000);
  EXPECT_EQ(rate.load(), 0.0f);
  meter.Sample(1024, 1001);
  EXPECT_FLOAT_EQ(rate.load(), 4096.0f * 1000);
  // Later samples move the rate by a two-hundredth of their difference.
  meter.Sample(1000, 1002);
  EXPECT_FLOAT_EQ(rate.load(), 0.995f * 4096000.0f + 0.005f * 1000000.0f);
}

TEST(RateMeter, MeasuresAcrossTheTickCountWrapping) {
  std::atomic<float> rate{0.0f};
  RateMeter meter(rate, 0xFFFFFFFFu);
  meter.Sample(500, 1);  // two milliseconds later
  EXPECT_FLOAT_EQ(rate.load(), 250000.0f);
}

}  // namespace
