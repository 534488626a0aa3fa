/*
 * Chooses and aligns the memory a block image is read into.
 */
#include "outofcore/display_block.h"

#include "foundation/system_info.h"
#include "storage/storage_context.h"

namespace ulv::display_block_detail {

bool FitsOnStack(uint64_t size) {
  return size * 10 < static_cast<uint64_t>(UlvGetStorageContext().GetAvairableStackForUlvBase()) * 9;
}

uint8_t* AlignTo16(void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  return reinterpret_cast<uint8_t*>((address + 15) & ~static_cast<uintptr_t>(15));
}

uint8_t* ScratchFor(uint64_t size) {
  std::vector<uint8_t>& scratch = GetScratchBuffer();
  // The 16 extra bytes cover the up to 15 that aligning skips. Growing may move the vector, which
  // invalidates pointers from earlier calls.
  if (scratch.size() < size + 16) scratch.resize(static_cast<size_t>(size + 16));
  return AlignTo16(scratch.data());
}

}  // namespace ulv::display_block_detail
