/*
 * Checks the conversion of file times, counts of 100-nanosecond units since 1601-01-01 UTC, to
 * calendar fields. Fixed cases pin the edges of the range, a sweep compares the UTC result with
 * gmtime_r, and the local conversion runs under several time zones. Values from 2^63 up are
 * refused.
 */
#include "platform/file_time.h"

#include <stdlib.h>
#include <time.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace ulv::plat {
namespace {

struct Expected {
  uint16_t year, month, day, hour, minute, second, milliseconds, dayOfWeek;
};

void ExpectCalendar(const CalendarTime& t, const Expected& e) {
  EXPECT_EQ(t.year, e.year);
  EXPECT_EQ(t.month, e.month);
  EXPECT_EQ(t.day, e.day);
  EXPECT_EQ(t.hour, e.hour);
  EXPECT_EQ(t.minute, e.minute);
  EXPECT_EQ(t.second, e.second);
  EXPECT_EQ(t.milliseconds, e.milliseconds);
  EXPECT_EQ(t.dayOfWeek, e.dayOfWeek);
}

constexpr uint64_t kUnixEpoch = 116444736000000000ull;

TEST(FileTimeTest, UtcCalendarOfTheEdgesOfTheRange) {
  // In the leap-day case 12345678 units are 1.2345678 s, which gives 1 second and 234
  // milliseconds: the rest is cut off, not rounded. The years 1601 to 1700 hold only 24 leap days,
  // as 1700 has none.
  struct Case {
    const char* name;
    uint64_t fileTime;
    Expected expected;
  } const cases[] = {
      {"the first unit", 0, {1601, 1, 1, 0, 0, 0, 0, 1}},
      {"the POSIX epoch", kUnixEpoch, {1970, 1, 1, 0, 0, 0, 0, 4}},
      {"a leap day of a 400-year", kUnixEpoch + 951782400ull * 10000000 + 12345678, {2000, 2, 29, 0, 0, 1, 234, 2}},
      {"the last second of 1700, not a leap year", 3155673599ull * 10000000, {1700, 12, 31, 23, 59, 59, 0, 5}},
      {"the last unit", (uint64_t{1} << 63) - 1, {30828, 9, 14, 2, 48, 5, 477, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalendarTime t;
    ASSERT_TRUE(FileTimeToCalendarTime(c.fileTime, &t));
    ExpectCalendar(t, c.expected);
  }
  // The year 7 is a marker: a refused conversion has to leave the output as it was.
  CalendarTime untouched;
  untouched.year = 7;
  EXPECT_FALSE(FileTimeToCalendarTime(uint64_t{1} << 63, &untouched));
  EXPECT_FALSE(FileTimeToCalendarTime(UINT64_MAX, &untouched));
  EXPECT_FALSE(FileTimeToLocalCalendarTime(uint64_t{1} << 63, &untouched));
  EXPECT_EQ(untouched.year, 7);
  EXPECT_FALSE(FileTimeToCalendarTime(0, nullptr));
}

// Every day of the range agrees with the C library's UTC calendar, at a
// time of day that moves with the day.
TEST(FileTimeTest, UtcCalendarAgreesWithTheCLibrary) {
  constexpr uint64_t kDay = 86400ull * 10000000;
  // The step is one day until day 4096 and then widens, to 3 at day 8192 for example, which keeps
  // a sweep over some ten million days short.
  for (uint64_t day = 0; day * kDay < (uint64_t{1} << 63); day += 1 + day / 4096) {
    const uint64_t fileTime = day * kDay + (day * 7919 % 86400) * 10000000;
    // The division comes first, while the value is unsigned; after the subtraction, days before
    // 1970 are negative.
    const time_t seconds = static_cast<time_t>(fileTime / 10000000) - 11644473600LL;
    struct tm expected {};
    ASSERT_NE(gmtime_r(&seconds, &expected), nullptr);
    CalendarTime t;
    ASSERT_TRUE(FileTimeToCalendarTime(fileTime, &t));
    ASSERT_EQ(t.year, expected.tm_year + 1900) << day;
    ASSERT_EQ(t.month, expected.tm_mon + 1) << day;
    ASSERT_EQ(t.day, expected.tm_mday) << day;
    ASSERT_EQ(t.dayOfWeek, expected.tm_wday) << day;
    ASSERT_EQ(t.hour * 3600 + t.minute * 60 + t.second,
              expected.tm_hour * 3600 + expected.tm_min * 60 + expected.tm_sec)
        << day;
  }
}

// The zone is the C library's (TZ), with the offset in effect at the
// instant; local times outside the range fail.
TEST(FileTimeTest, LocalCalendarFollowsTheZone) {
  // The child process keeps the changes to TZ away from the other tests.
  EXPECT_EQ(test::RunInChildProcess([] {
              const uint64_t winter = kUnixEpoch + 1705320000ull * 10000000;  // 2024-01-15 12:00 UTC
              const uint64_t summer = kUnixEpoch + 1721044800ull * 10000000;  // 2024-07-15 12:00 UTC
              CalendarTime t;
              // POSIX counts zone offsets westwards, so JST-9 is nine hours ahead of UTC and 12:00
              // becomes 21:00.
              setenv("TZ", "JST-9", 1);
              ASSERT_TRUE(FileTimeToLocalCalendarTime(winter, &t));
              ExpectCalendar(t, {2024, 1, 15, 21, 0, 0, 0, 1});
              // East of UTC the last units are past the range.
              EXPECT_FALSE(FileTimeToLocalCalendarTime((uint64_t{1} << 63) - 1, &t));

              // localtime_r need not read TZ again, so a conversion that kept the first zone would
              // fail here.
              setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
              ASSERT_TRUE(FileTimeToLocalCalendarTime(winter, &t));
              EXPECT_EQ(t.hour, 13);
              ASSERT_TRUE(FileTimeToLocalCalendarTime(summer, &t));
              EXPECT_EQ(t.hour, 14);

              setenv("TZ", "EST5", 1);
              ASSERT_TRUE(FileTimeToLocalCalendarTime(winter, &t));
              ExpectCalendar(t, {2024, 1, 15, 7, 0, 0, 0, 1});
              // West of UTC the first hours lie before 1601.
              EXPECT_FALSE(FileTimeToLocalCalendarTime(0, &t));
              // The last unit is at 02:48:05 UTC, so five hours to the west it is 21:48 on the day
              // before.
              ASSERT_TRUE(FileTimeToLocalCalendarTime((uint64_t{1} << 63) - 1, &t));
              EXPECT_EQ(t.hour, 21);
            }),
            0);
}

}  // namespace
}  // namespace ulv::plat
