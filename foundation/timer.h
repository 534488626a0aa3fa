// The library's millisecond clock, deadlines and the two profiling timers.
//
// Times are u32 milliseconds of the platform clock; they wrap after about
// 49.7 days, and differences are taken modulo 2^32. None of this is locked:
// it serves the library's one calling thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// Milliseconds of the process clock (the fake clock while a test has it on).
ULV_API uint32_t UlvGetTime();

// Whether a deadline formed as UlvGetTime() + budget has passed: false for
// deadline 0 (no deadline), else UlvGetTime() > deadline (unsigned).
ULV_API bool UlvIsTimeUp(uint32_t deadline);

// Scope timer that samples one call in ten. Construction adds 1 to *counter
// (when given); the call is sampled when there is no counter or the new
// count modulo 10 is 1 (calls 1, 11, 21 ...). A sampled call adds its
// elapsed milliseconds to *accumulator on destruction. The decision is taken
// once, at construction, so resetting or touching the counter inside the
// scope never adds a time that was never started.
// REQUIRES: accumulator is non-null and outlives the timer.
class ULV_API UlvCountInterval {
 public:
  static constexpr int s_iNum = 10;
  // Accumulated milliseconds and call counts of the drawer's frame steps;
  // the data blocks also add 1 to s_ai[0] each time they hand out their
  // shared memory record.
  static int32_t s_ai[s_iNum];
  static int32_t s_aiCount[s_iNum];

  UlvCountInterval(int32_t* accumulator, int32_t* counter);
  UlvCountInterval(const UlvCountInterval&) = default;
  UlvCountInterval& operator=(const UlvCountInterval&) = default;
  ~UlvCountInterval();

  // Sets every entry of s_ai and s_aiCount to 0.
  static void ResetAllValue();

 private:
  uint32_t m_uStart = 0;
  int32_t* m_pAccumulator = nullptr;
  // Kept with the record's other fields; the sampling decision is taken
  // once, at construction, so nothing reads it afterwards.
  [[maybe_unused]] int32_t* m_pCounter = nullptr;
  bool m_bSampled = false;
};

// Stopwatch that prints the seconds elapsed since its construction.
class ULV_API UlvIntervalString {
 public:
  UlvIntervalString();
  UlvIntervalString(const UlvIntervalString&) = default;
  UlvIntervalString& operator=(const UlvIntervalString&) = default;
  UlvIntervalString(UlvIntervalString&&) = default;
  UlvIntervalString& operator=(UlvIntervalString&&) = default;

  // " (%0.3lf[s])" of the elapsed seconds: 1250 ms gives " (1.250[s])".
  CString GetIntervalString() const;

 private:
  uint32_t m_uStart = 0;
};

}  // namespace ulv
