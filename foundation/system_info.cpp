/*
 * Holds process-wide memory state: a flag that can only be switched on, and a granularity and a
 * buffer each set up on first use.
 */
#include "foundation/system_info.h"

#include "platform/sysinfo.h"

namespace ulv {

namespace {
bool g_bValidateHeap = false;
}  // namespace

void UlvValidateHeap(bool on) {
  if (on) g_bValidateHeap = true;
}

bool IsHeapValidationOn() { return g_bValidateHeap; }

uint32_t UlvGetAllocationGranularity() {
  // A platform constant of 0 becomes 65536.
  static const uint32_t s_uGranularity = plat::kAllocationGranularity != 0 ? plat::kAllocationGranularity : 65536u;
  return s_uGranularity;
}

std::vector<uint8_t>& GetScratchBuffer() {
  static std::vector<uint8_t> s_buffer;
  return s_buffer;
}

}  // namespace ulv
