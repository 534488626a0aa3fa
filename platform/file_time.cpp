#include "platform/file_time.h"

#include <time.h>

namespace ulv::plat {

namespace {

constexpr uint64_t kUnitsPerMillisecond = 10000u;
constexpr uint64_t kSecondsPerDay = 86400u;
// 1601-01-01 was a Monday.
constexpr uint64_t kFirstDayOfWeek = 1;

}  // namespace

bool FileTimeToCalendarTime(uint64_t fileTime, CalendarTime* out) {
  if (out == nullptr || fileTime >= kFileTimeLimit) return false;
  const uint64_t seconds = fileTime / kFileTimeUnitsPerSecond;
  const uint64_t days = seconds / kSecondsPerDay;
  const uint64_t secondOfDay = seconds % kSecondsPerDay;

  // The civil date of a day count, in 400-year eras of 146097 days; counted
  // from 1600-03-01 so that each year's leap day comes last. 1601-01-01 is
  // day 306 of that count.
  const uint64_t marchDays = days + 306;
  const uint64_t era = marchDays / 146097;
  const uint64_t dayOfEra = marchDays % 146097;
  const uint64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const uint64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const uint64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const uint64_t year = 1600 + 400 * era + yearOfEra + (month <= 2 ? 1 : 0);

  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint16_t>(month);
  out->dayOfWeek = static_cast<uint16_t>((days + kFirstDayOfWeek) % 7);
  out->day = static_cast<uint16_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  out->hour = static_cast<uint16_t>(secondOfDay / 3600);
  out->minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
  out->second = static_cast<uint16_t>(secondOfDay % 60);
  out->milliseconds = static_cast<uint16_t>(fileTime % kFileTimeUnitsPerSecond / kUnitsPerMillisecond);
  return true;
}

bool FileTimeToLocalCalendarTime(uint64_t fileTime, CalendarTime* out) {
  if (out == nullptr || fileTime >= kFileTimeLimit) return false;
  tzset();
  const time_t unixSeconds =
      static_cast<time_t>(static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond) - kFileTimeEpochToUnixSeconds);
  struct tm local {};
  if (localtime_r(&unixSeconds, &local) == nullptr) return false;
  // A zone's offset is within a day either way; the local time must lie
  // within [0, 2^63) as well (FileTimeToCalendarTime tests the upper bound).
  const long offsetSeconds = local.tm_gmtoff;
  if (offsetSeconds < -86400 || offsetSeconds > 86400) return false;
  const uint64_t offset = static_cast<uint64_t>(offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) *
                          kFileTimeUnitsPerSecond;
  if (offsetSeconds < 0 && fileTime < offset) return false;
  const uint64_t localTime = offsetSeconds < 0 ? fileTime - offset : fileTime + offset;
  return FileTimeToCalendarTime(localTime, out);
}

}  // namespace ulv::plat
