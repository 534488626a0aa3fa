// FILETIME values (100-nanosecond units since 1601-01-01 00:00 UTC) as
// calendar times, in UTC and in the local time of the C library's zone.
//
// Like the system functions they stand in for, the conversions accept the
// values below 2^63 and fail from there on; the largest is
// 30828-09-14 02:48:05.477.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv::plat {

// Seconds from the FILETIME epoch (1601) to the POSIX one (1970).
inline constexpr int64_t kFileTimeEpochToUnixSeconds = 11644473600LL;
// FILETIME units per second.
inline constexpr uint64_t kFileTimeUnitsPerSecond = 10000000u;
// The first FILETIME the conversions refuse.
inline constexpr uint64_t kFileTimeLimit = uint64_t{1} << 63;

// A calendar time, field by field (the layout of a SYSTEMTIME).
struct CalendarTime {
  uint16_t year = 0;          // 1601 to 30828
  uint16_t month = 0;         // 1 to 12
  uint16_t dayOfWeek = 0;     // 0 Sunday to 6 Saturday
  uint16_t day = 0;           // 1 to 31
  uint16_t hour = 0;          // 0 to 23
  uint16_t minute = 0;        // 0 to 59
  uint16_t second = 0;        // 0 to 59
  uint16_t milliseconds = 0;  // 0 to 999
};

// The UTC calendar time of fileTime; false (out unchanged) from 2^63 on.
ULV_API bool FileTimeToCalendarTime(uint64_t fileTime, CalendarTime* out);

// The local calendar time of fileTime in the zone of the C library (TZ, read
// again on every call), with the zone's offset in effect at that instant.
// False (out unchanged) when fileTime is at or past 2^63, when the zone
// cannot be found, or when the local time lies before 1601 or at or past
// 2^63.
ULV_API bool FileTimeToLocalCalendarTime(uint64_t fileTime, CalendarTime* out);

}  // namespace ulv::plat
