// Process-wide memory services: the heap-validation switch, the allocation
// granularity that views and cache blocks align to, and the scratch buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"

namespace ulv {

// Heap-validation switch. It is sticky: true turns it on for the rest of the
// process, false leaves it as it is. The C library here keeps no list of
// separate heaps to check on demand (the sanitizer builds check every access
// instead), so a call while the switch is on validates nothing further.
ULV_API void UlvValidateHeap(bool on);
// Whether the switch has been turned on.
bool IsHeapValidationOn();

// The allocation granularity (65536), the same on every call.
ULV_API uint32_t UlvGetAllocationGranularity();

// The one process-wide work buffer, used in place of the stack when a block
// reader or writer needs more than the stack budget. Created empty on first
// use, destroyed at exit. Its contents never outlive one call: whoever uses
// it resizes it first and keeps no pointer into it afterwards.
std::vector<uint8_t>& GetScratchBuffer();

}  // namespace ulv
