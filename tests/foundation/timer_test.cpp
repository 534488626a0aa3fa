/*
 * Checks deadlines, interval sampling and elapsed-time text against a fake clock that stands at
 * 5000 ms and moves only when a test moves it, so expected durations are exact. The fixture turns
 * that clock on before each of its tests and off afterwards. The system-info tests need no clock
 * but touch state that outlives a test: both expect the heap switch and the scratch buffer
 * untouched when they begin.
 */
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include "foundation/system_info.h"
#include "platform/clock.h"

namespace ulv {
namespace {

class FakeClockTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::UseFakeClock(true, 5000); }
  void TearDown() override { plat::UseFakeClock(false); }
};

TEST_F(FakeClockTest, TimeUpOnlyAfterTheDeadline) {
  EXPECT_EQ(UlvGetTime(), 5000u);
  EXPECT_FALSE(UlvIsTimeUp(0));
  EXPECT_TRUE(UlvIsTimeUp(4999));
  EXPECT_FALSE(UlvIsTimeUp(5000));  // at the deadline: not yet
  EXPECT_FALSE(UlvIsTimeUp(5001));
  plat::SetFakeClock(5001);
  EXPECT_TRUE(UlvIsTimeUp(5000));
  plat::SetFakeClock(0xFFFFFFFFu);
  EXPECT_FALSE(UlvIsTimeUp(0));  // 0 means no deadline, whatever the time
}

TEST_F(FakeClockTest, CountIntervalSamplesOneCallInTen) {
  int32_t total = 0;
  int32_t count = 0;
  for (int call = 1; call <= 21; ++call) {
    UlvCountInterval scope(&total, &count);
    plat::AdvanceFakeClock(static_cast<uint32_t>(call));  // call n lasts n ms
  }
  EXPECT_EQ(count, 21);
  // Calls 1, 11 and 21 are the sampled ones. As call n lasts n ms, the total of 33 depends on
  // which calls were timed: sampling 2 and 12 instead would give 14.
  EXPECT_EQ(total, 1 + 11 + 21);

  int32_t unsampled = 0;
  {
    UlvCountInterval scope(&unsampled, nullptr);  // no counter: always sampled
    plat::AdvanceFakeClock(250);
  }
  EXPECT_EQ(unsampled, 250);
}

TEST_F(FakeClockTest, CountIntervalKeepsItsDecisionThroughAReset) {
  using C = UlvCountInterval;
  C::ResetAllValue();
  {
    C first(&C::s_ai[2], &C::s_aiCount[2]);  // call 1: sampled
    plat::AdvanceFakeClock(30);
    // The reset falls while the scope is still open, so the 30 ms are added after it and survive.
    C::ResetAllValue();
  }
  EXPECT_EQ(C::s_ai[2], 30);
  C::s_aiCount[3] = 1;
  {
    C second(&C::s_ai[3], &C::s_aiCount[3]);  // call 2: not sampled
    C::ResetAllValue();
    // If the destructor looked at the count again instead of keeping the constructor's choice,
    // these 40 ms would end up in s_ai[3].
    C::s_aiCount[3] = 1;  // a count that would read as sampled now
    plat::AdvanceFakeClock(40);
  }
  EXPECT_EQ(C::s_ai[3], 0);
  C::ResetAllValue();
  for (int i = 0; i < C::s_iNum; ++i) {
    EXPECT_EQ(C::s_ai[i], 0);
    EXPECT_EQ(C::s_aiCount[i], 0);
  }
}

TEST_F(FakeClockTest, IntervalStringShowsSeconds) {
  UlvIntervalString watch;
  EXPECT_EQ(watch.GetIntervalString(), " (0.000[s])");
  plat::AdvanceFakeClock(1250);
  EXPECT_EQ(watch.GetIntervalString(), " (1.250[s])");
  UlvIntervalString later;
  // The assignment must carry the start time over: built at 6250, later would otherwise show
  // 0.000.
  later = watch;
  EXPECT_EQ(later.GetIntervalString(), " (1.250[s])");
}

TEST(SystemInfoTest, HeapSwitchIsSticky) {
  UlvValidateHeap(false);
  EXPECT_FALSE(IsHeapValidationOn());
  UlvValidateHeap(true);
  EXPECT_TRUE(IsHeapValidationOn());
  UlvValidateHeap(false);
  EXPECT_TRUE(IsHeapValidationOn());
}

TEST(SystemInfoTest, GranularityAndScratchBuffer) {
  EXPECT_EQ(UlvGetAllocationGranularity(), 65536u);
  EXPECT_EQ(UlvGetAllocationGranularity(), 65536u);
  std::vector<uint8_t>& buffer = GetScratchBuffer();
  EXPECT_TRUE(buffer.empty());
  buffer.resize(100);
  EXPECT_EQ(&GetScratchBuffer(), &buffer);
  EXPECT_EQ(GetScratchBuffer().size(), 100u);
}

}  // namespace
}  // namespace ulv
