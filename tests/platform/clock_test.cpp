#include "platform/clock.h"

#include <gtest/gtest.h>

namespace ulv::plat {
namespace {

TEST(ClockTest, FakeClockMovesOnlyWhenMoved) {
  UseFakeClock(true, 1000);
  EXPECT_TRUE(IsFakeClock());
  EXPECT_EQ(GetTickMs(), 1000u);
  SleepMs(250);  // returns at once, advancing the fake time
  EXPECT_EQ(GetTickMs(), 1250u);
  SetFakeClock(0xFFFFFFF0u);
  AdvanceFakeClock(0x20);  // wraps like the 32-bit clock it stands for
  EXPECT_EQ(GetTickMs(), 0x10u);
  EXPECT_EQ(GetTickMs() - 0xFFFFFFF0u, 0x20u);
  UseFakeClock(false);
  EXPECT_FALSE(IsFakeClock());
}

TEST(ClockTest, RealClockIsMonotonicAndSleeps) {
  uint32_t t0 = GetTickMs();
  SleepMs(20);
  uint32_t t1 = GetTickMs();
  EXPECT_GE(t1 - t0, 20u);
}

}  // namespace
}  // namespace ulv::plat
