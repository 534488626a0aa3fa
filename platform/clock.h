// The millisecond clock behind every deadline and timer of the library.
//
// Real time comes from CLOCK_MONOTONIC, truncated to 32 bits of milliseconds
// (it wraps after about 49.7 days, like the clock it replaces). Tests switch
// to a fake clock that only moves when they move it.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv::plat {

// Milliseconds of the process clock (real or fake).
ULV_API uint32_t GetTickMs();

// Suspends the calling thread; with the fake clock on, advances it instead.
ULV_API void SleepMs(uint32_t ms);

// Test seam: while on, GetTickMs returns the fake value.
ULV_API void UseFakeClock(bool on, uint32_t startMs = 0);
ULV_API bool IsFakeClock();
ULV_API void SetFakeClock(uint32_t ms);
ULV_API void AdvanceFakeClock(uint32_t ms);

}  // namespace ulv::plat
